#pragma once

#include <filesystem>
#include <string_view>

namespace zan_pos::platform {

// Writes one print job as one file in `folder`, atomically (a reader never
// sees half a file), and returns its path. Names sort in the order the jobs
// were printed: a UTC time stamp to the nanosecond, the process id and the
// job title, with `extension` (".pdf", ".bin").
std::filesystem::path writeJobFile(const std::filesystem::path& folder, std::string_view title,
                                   std::string_view extension, std::string_view content);

}  // namespace zan_pos::platform

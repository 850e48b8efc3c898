#pragma once

#include <string_view>

namespace zan_pos {

// Raises an automation error unless `folder` (a folder setting or argument,
// Windows-style or POSIX) is one that housekeeping may delete in.
void checkHousekeepingFolder(std::string_view folder);

}  // namespace zan_pos

#pragma once

#include <filesystem>
#include <string_view>

namespace zan_pos::platform {

// Replaces `file` with `content` so that readers see either the old or the
// new file, never a half-written one, also after a crash or a power cut: the
// text goes to a temporary file in the same folder (unnamed until it is
// complete, where the file system allows, so that a killed process leaves
// no litter), is flushed to disk, and is renamed over the old file; then the
// folder is flushed. Throws std::system_error on failure; the old file is
// then untouched.
void writeFileAtomically(const std::filesystem::path& file, std::string_view content);
// The same, with the new file's permissions given (`mode`, e.g. 0600) rather
// than taken from the file it replaces.
void writeFileAtomically(const std::filesystem::path& file, std::string_view content, unsigned mode);

// Rewrites a record file that must be written whatever the disk: a symbolic
// link is followed to the file it names (the link stays), which is then
// replaced as writeFileAtomically does. When no new file can be made beside
// it (the disk is full, or the folder does not take new files), the file is
// rewritten in place instead: the content over the old one, the rest cut
// off, flushed. Throws std::system_error when neither way works.
void rewriteRecordFile(const std::filesystem::path& file, std::string_view content);

// Appends `content` with a single write on a file opened for appending, so
// that lines appended by several processes never interleave. Throws
// std::system_error on failure.
void appendToFile(const std::filesystem::path& file, std::string_view content);

}  // namespace zan_pos::platform

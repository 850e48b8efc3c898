#pragma once

#include <cstddef>
#include <filesystem>

namespace zan_pos::platform {

// A download on its way to `target`: the data goes to a temporary file in the
// target's folder, and only commit() puts it under the final name (flushed
// to disk, renamed over an existing file). A pending file that is not
// committed is removed, so a transfer cut off mid-way never leaves a file
// that looks complete. A process killed mid-way cannot remove its file; the
// next pending file in the same folder removes such leftovers (a pending file
// holds a lock on itself while it lives, so a running one is never taken).
class PendingFile {
public:
    // Throws std::system_error when the folder does not take a new file.
    explicit PendingFile(std::filesystem::path target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // False when the data could not be written (disk full, ...).
    bool write(const char* data, std::size_t size);
    // Throws std::system_error when the file cannot be put in place.
    void commit();
    std::size_t written() const { return written_; }

    // Removes the pending files in `folder` that no live transfer holds.
    static void removeLeftovers(const std::filesystem::path& folder);

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::size_t written_ = 0;
    bool committed_ = false;
};

}  // namespace zan_pos::platform

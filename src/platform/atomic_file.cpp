#include "platform/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zan_pos::platform {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file) {
    throw std::system_error(errno, std::generic_category(), what + " " + file.string());
}

// Writes all of `content`, resuming after short writes and interruptions.
bool writeAll(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& file, std::string_view content) {
    // Keep the permissions of the file being replaced, or the usual ones.
    struct stat old {};
    const mode_t mode = (::stat(file.c_str(), &old) == 0) ? (old.st_mode & 07777) : 0644;
    writeFileAtomically(file, content, mode);
}

void writeFileAtomically(const std::filesystem::path& file, std::string_view content, unsigned mode) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) fail("cannot create a temporary file beside", file);

    const bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!ok || ::rename(pattern.c_str(), file.c_str()) != 0) {
        const int e = ok ? errno : savedErrno;
        ::unlink(pattern.c_str());
        errno = e;
        fail("cannot replace", file);
    }
    // Make the rename itself durable.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void appendToFile(const std::filesystem::path& file, std::string_view content) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot open", file);
    // One write() call on an O_APPEND descriptor is placed atomically at the
    // end of the file for regular files of this size.
    const ssize_t n = ::write(fd, content.data(), content.size());
    const int savedErrno = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(content.size())) {
        errno = n < 0 ? savedErrno : EIO;
        fail("cannot append to", file);
    }
}

}  // namespace zan_pos::platform

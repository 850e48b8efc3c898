#include "platform/files/atomic_file.h"

#include <cerrno>
#include <optional>
#include <random>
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

// The data are written and flushed in a file that has no name yet, so that
// a process killed meanwhile leaves nothing behind; the file is named just
// before the rename. Nothing when the file system cannot make such files
// (or /proc is missing): the caller then writes a named temporary instead.
std::optional<std::string> writeUnnamed(const std::filesystem::path& folder, const std::filesystem::path& file,
                                        mode_t mode, std::string_view content) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return std::nullopt;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string name;
    std::random_device random;
    for (int attempt = 0; ok && attempt < 100; ++attempt) {
        name = (folder / ("." + file.filename().string() + "." + std::to_string(random()))).string();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        ok = errno == EEXIST;
        name.clear();
    }
    ::close(fd);
    if (name.empty()) return std::nullopt;
    return name;
#else
    (void)folder, (void)file, (void)mode, (void)content;
    return std::nullopt;
#endif
}

// The data in a named temporary file beside `file`, flushed.
std::string writeNamed(const std::filesystem::path& folder, const std::filesystem::path& file, mode_t mode,
                       std::string_view content) {
    std::string name = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) fail("cannot create a temporary file beside", file);
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(name.c_str());
        errno = savedErrno;
        fail("cannot write a temporary file beside", file);
    }
    return name;
}

// The file a chain of symbolic links ends at (`file` itself when it is no
// link); a relative link is read from the folder of the link.
std::filesystem::path linkTarget(std::filesystem::path file) {
    constexpr int kMostLinks = 40;  // as the kernel allows
    for (int hop = 0; hop < kMostLinks; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) return file;
        const std::filesystem::path next = std::filesystem::read_symlink(file, ec);
        if (ec) throw std::system_error(ec, "cannot read the link " + file.string());
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
    throw std::system_error(ELOOP, std::generic_category(), "too many links before " + file.string());
}

// Failures that mean "no new file beside this one", not "this file cannot
// be written".
bool noRoomForANewFile(const std::error_code& code) {
    return code == std::errc::no_space_on_device || code.value() == EDQUOT ||
           code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
}

// The content over the file's old content, the rest cut off, flushed: the
// pages the old content holds are used again, so no free page is needed
// while the new content is no longer than the old.
void writeInPlace(const std::filesystem::path& file, std::string_view content) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot open", file);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        const ssize_t n = ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        errno = savedErrno;
        fail("cannot rewrite", file);
    }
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
    const auto newMode = static_cast<mode_t>(mode);
    std::optional<std::string> temporary = writeUnnamed(folder, file, newMode, content);
    if (!temporary) temporary = writeNamed(folder, file, newMode, content);
    if (::rename(temporary->c_str(), file.c_str()) != 0) {
        const int e = errno;
        ::unlink(temporary->c_str());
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

void rewriteRecordFile(const std::filesystem::path& file, std::string_view content) {
    const std::filesystem::path target = linkTarget(file);
    try {
        writeFileAtomically(target, content);
        return;
    } catch (const std::system_error& e) {
        if (!noRoomForANewFile(e.code())) throw;
    }
    writeInPlace(target, content);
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

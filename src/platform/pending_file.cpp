#include "platform/pending_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zan_pos::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartMark = ".part-";
constexpr std::size_t kUniqueLength = 6;  // the XXXXXX of mkstemp

// ".<name>.part-XXXXXX": the form of a pending file's name.
bool isPendingName(std::string_view name) {
    const std::size_t mark = name.rfind(kPartMark);
    return name.size() > 1 && name[0] == '.' && mark != std::string_view::npos && mark > 1 &&
           name.size() == mark + kPartMark.size() + kUniqueLength;
}

}  // namespace

void PendingFile::removeLeftovers(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isPendingName(it->path().filename().string())) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // A download still running holds its lock; only an abandoned file
        // can be locked here.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code removeError;
            fs::remove(it->path(), removeError);
        }
        ::close(fd);
    }
}

PendingFile::PendingFile(fs::path target) : target_(std::move(target)) {
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    removeLeftovers(folder);
    std::string pattern = (folder / ("." + target_.filename().string() + std::string(kPartMark) + "XXXXXX")).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), target_.string());
    // Held until the file is committed or removed: tells a later transfer
    // that this one is alive.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd_);
        ::unlink(pattern.c_str());
        throw std::system_error(error, std::generic_category(), target_.string());
    }
    // mkstemp makes it private; a download gets the usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    temporary_ = pattern;
}

PendingFile::~PendingFile() {
    // Removed while still locked, so no other transfer takes it meanwhile.
    if (!committed_) {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
    if (fd_ >= 0) ::close(fd_);
}

bool PendingFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        written_ += static_cast<std::size_t>(n);
    }
    return true;
}

void PendingFile::commit() {
    // Renamed while still locked: until it has its final name it is a live
    // pending file.
    if (::fsync(fd_) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), target_.string());
    committed_ = true;
    // fsync has already reported any error of the data.
    ::close(fd_);
    fd_ = -1;
}

}  // namespace zan_pos::platform

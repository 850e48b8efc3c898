#include "platform/files/pending_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace zan_pos::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartMark = ".part-";
constexpr std::size_t kUniqueLength = 6;
constexpr int kNameAttempts = 100;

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
    // A fresh name of our own, opened with the usual mode: the process's
    // umask applies as it does to any new file, and nothing process-wide is
    // changed on the way.
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string pattern;
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        std::string unique(kUniqueLength, 'x');
        for (char& c : unique) c = kLetters[random() % kLetters.size()];
        pattern = (folder / ("." + target_.filename().string() + std::string(kPartMark) + unique)).string();
        fd_ = ::open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), target_.string());
    // Held until the file is committed or removed: tells a later transfer
    // that this one is alive.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd_);
        ::unlink(pattern.c_str());
        throw std::system_error(error, std::generic_category(), target_.string());
    }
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

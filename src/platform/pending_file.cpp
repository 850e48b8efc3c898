/*
 * Writes a file under a fresh hidden name in the target's folder and gives it the target name only
 * on commit, by fsync, close and rename. Without a commit the destructor deletes the temporary, so
 * a failed or abandoned write leaves the target as it was; the shared folder lets rename replace
 * the target in one step.
 */
#include "platform/pending_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>

namespace zan_pos::platform {

namespace fs = std::filesystem;

namespace {
constexpr int kNameAttempts = 100;
}  // namespace

PendingFile::PendingFile(fs::path target) : target_(std::move(target)) {
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    // A fresh name of our own, opened with the usual mode: the process's
    // umask applies as it does to any new file, and nothing process-wide is
    // changed on the way.
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        // Example: target "/data/SD.Log" tries names such as "/data/.SD.Log.part-12345"; O_EXCL
        // never opens an existing file, so a taken name retries and any other error stops.
        temporary_ = folder / ("." + target_.filename().string() + ".part-" + std::to_string(random()));
        fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    // Throws with the error of the last attempt.
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), target_.string());
}

PendingFile::~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
}

bool PendingFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        // Partial writes are continued and an interrupted write retried; written_ counts the bytes
        // handed to the file.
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
    // The data reach the disk before the target name points at them.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        // fd_ is cleared on every path out; after a failure the destructor then only removes the
        // temporary.
        fd_ = -1;
        throw std::system_error(errno, std::generic_category(), target_.string());
    }
    fd_ = -1;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), target_.string());
    committed_ = true;
}

}  // namespace zan_pos::platform

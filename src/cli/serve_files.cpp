#include "cli/serve_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>


namespace fs = std::filesystem;

namespace zan_pos::cli {

namespace {

// A token read back must be 32 to 256 characters long; any other length counts as no token.
constexpr std::size_t kMinTokenLength = 32;
constexpr std::size_t kMaxTokenLength = 256;

bool plausibleToken(const std::string& token) {
    if (token.size() < kMinTokenLength || token.size() > kMaxTokenLength) return false;
    for (const char c : token)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

}  // namespace

// The token never sits in a file anyone else could open, not even briefly.
void keepToken(const fs::path& file, const std::string& token) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    fs::path temporary = file;
    temporary += ".new";
    ::unlink(temporary.c_str());
    // O_EXCL after the unlink above means open always makes a new file rather than reusing an
    // earlier file's owner or mode. O_NOFOLLOW makes it fail on a symlink.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + temporary.string() + ": " + std::strerror(errno));
    const std::string line = token + "\n";
    // fchmod sets exactly 0600, since the umask may have removed bits from the mode given to open.
    // fsync runs before the rename so the data is flushed first.
    const bool ok = ::fchmod(fd, 0600) == 0 &&
                    ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string readKeptToken(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        throw std::runtime_error("cannot read the token file " + file.string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    // Two spare bytes hold a line ending after the longest token. A longer file is read only in
    // part, and those 258 bytes then fail the length check.
    std::string text(kMaxTokenLength + 2, '\0');
    const bool statted = ::fstat(fd, &st) == 0;
    const ssize_t n = ::read(fd, text.data(), text.size());
    ::close(fd);
    // Bits 077 are group and other. Any of them rejects the file, however well formed the token
    // inside is.
    if (!statted || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw std::runtime_error("the token file " + file.string() +
                                 " must be a file of this user that nobody else can read (mode 0600); "
                                 "remove it or start with --new-token");
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!plausibleToken(text))
        throw std::runtime_error("the token file " + file.string() + " holds no token; start with --new-token");
    return text;
}

InstanceLock::InstanceLock(const fs::path& tokenFile) : file_(tokenFile) {
    file_ += ".lock";
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path());
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot open " + file_.string() + ": " + std::strerror(errno));
    // LOCK_NB makes a held lock fail at once instead of waiting. The text that describe wrote then
    // names the holder in the error.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        std::string holder(256, '\0');
        const ssize_t n = ::pread(fd_, holder.data(), holder.size(), 0);
        holder.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        while (!holder.empty() && holder.back() == '\n') holder.pop_back();
        ::close(fd_);
        fd_ = -1;
        // Empty text means the holder has the lock but has not yet called describe.
        throw std::runtime_error("another zanpos serve (" + (holder.empty() ? std::string("starting") : holder) +
                                 ") uses the token file " + tokenFile.string());
    }
}

void InstanceLock::describe(const std::string& address) {
    const std::string text = "pid " + std::to_string(::getpid()) + ", " + address + "\n";
    // Truncating first leaves no tail of a longer earlier description.
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write " + file_.string());
}

InstanceLock::~InstanceLock() {
    if (fd_ < 0) return;
    // Only while the name is still this lock's file: never another's.
    struct stat mine {}, named {};
    // A matching inode and device show the name still refers to this descriptor's file. If the
    // name now refers to another file, that file is left alone.
    if (::fstat(fd_, &mine) == 0 && ::stat(file_.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
        mine.st_dev == named.st_dev)
        ::unlink(file_.c_str());
    ::close(fd_);
}

}  // namespace zan_pos::cli

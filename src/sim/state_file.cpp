/*
 * Keeps a ReaderState in "<scenario>.state" for sharing between processes, guarded by an flock on
 * "<scenario>.state.lock". Callers take lock() first and hold the returned Lock across load and
 * store. load falls back to the scenario's fresh state when the state file is missing, older than
 * the scenario, or unreadable as a state. store replaces the file atomically, and errors are
 * thrown as std::system_error carrying errno.
 */
#include "sim/state_file.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/files/atomic_file.h"

namespace zan_pos::sim {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file) {
    // Uses errno as it stands, so it must be called right after the failing system call, or after
    // restoring errno as lock() does.
    throw std::system_error(errno, std::generic_category(), what + " " + file.string());
}

// Modification time with its nanoseconds; nothing when the file is missing.
std::optional<timespec> modified(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        fail("cannot inspect", file);
    }
    return st.st_mtim;
}

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

StateFile::StateFile(const std::filesystem::path& scenario)
    : scenario_(scenario), state_(scenario.string() + ".state"), lock_(scenario.string() + ".state.lock") {}

StateFile::Lock::~Lock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

StateFile::Lock StateFile::lock() const {
    const int fd = ::open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot open", lock_);
    // Blocks until the exclusive lock is granted, and a wait cut short by a signal is retried.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int e = errno;
        ::close(fd);
        errno = e;
        fail("cannot lock", lock_);
    }
    return Lock(fd);
}

ReaderState StateFile::load(const Scenario& scenario, const Warn& warn) const {
    const auto stored = modified(state_);
    if (!stored) return freshState(scenario);
    const auto written = modified(scenario_);
    // A scenario modified after the state was last written wins, and the reader starts afresh;
    // equal times keep the stored state.
    if (written && later(*written, *stored)) return freshState(scenario);

    std::ifstream in(state_, std::ios::binary);
    if (!in) fail("cannot read", state_);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto state = parseState(text, scenario)) return std::move(*state);
    warn("state file " + state_.string() + " is damaged; the reader starts afresh from its scenario");
    return freshState(scenario);
}

void StateFile::store(const ReaderState& state) const {
    platform::writeFileAtomically(state_, serializeState(state));
}

}  // namespace zan_pos::sim

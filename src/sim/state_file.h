#pragma once

#include <filesystem>

#include "sim/reader_state.h"
#include "sim/scenario.h"

namespace zan_pos::sim {

// The reader's state kept beside its scenario ("<scenario>.state"), so that
// every process using the same scenario sees one reader. Callers hold the
// lock ("<scenario>.state.lock", a file of its own because the state file is
// replaced, not rewritten) from loading to storing.
class StateFile {
public:
    explicit StateFile(const std::filesystem::path& scenario);

    const std::filesystem::path& path() const { return state_; }

    // An exclusive lock on the state, released when the object goes.
    class Lock {
    public:
        explicit Lock(int fd) : fd_(fd) {}
        Lock(Lock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;
        ~Lock();

    private:
        int fd_;
    };

    // Throws std::system_error when the lock file cannot be opened or locked.
    Lock lock() const;

    // The stored state; a fresh one when there is none yet, when the scenario
    // was changed after it was stored, or when it is damaged (reported
    // through `warn`). Throws std::system_error when it cannot be read.
    ReaderState load(const Scenario& scenario, const Warn& warn) const;

    // Replaces the stored state atomically. Throws std::system_error.
    void store(const ReaderState& state) const;

private:
    std::filesystem::path scenario_;
    std::filesystem::path state_;
    std::filesystem::path lock_;
};

}  // namespace zan_pos::sim

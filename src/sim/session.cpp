/*
 * Serves each entry point call through one process-wide Session. run takes the mutex, rereads the
 * scenario when its path or file version has changed, enforces the open or closed port, and runs
 * the operation on the reader state. With a readable scenario, the state is loaded from the shared
 * state file under its lock. The hand file, a queued fault and the operation then change it, and
 * it is stored back only when something changed. Otherwise, or after a state file error, memory_
 * holds the state.
 */
#include "sim/session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <system_error>

#include "sim/hand.h"
#include "sim/sim_codes.h"

namespace zan_pos::sim {

namespace {

constexpr const char* kScenarioVariable = "ZAN_POS_SIM_SCENARIO";
constexpr const char* kVerboseVariable = "ZAN_POS_SIM_VERBOSE";

// Timestamps are as coarse as the kernel's tick, so two quick rewrites may
// share them; the size and the inode (a file replaced by rename) tell more.
std::optional<FileStamp> stampOf(const std::string& file) {
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_mtim, st.st_ctim, static_cast<std::uintmax_t>(st.st_size),
                     static_cast<std::uintmax_t>(st.st_ino)};
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool sameStamp(const std::optional<FileStamp>& a, const std::optional<FileStamp>& b) {
    // Two missing stamps count as the same version, and a missing stamp never matches a present
    // one.
    if (!a || !b) return a.has_value() == b.has_value();
    return sameTime(a->modified, b->modified) && sameTime(a->changed, b->changed) && a->size == b->size &&
           a->inode == b->inode;
}

}  // namespace

Session& Session::instance() {
    static Session session;
    return session;
}

void Session::warn(const std::string& message) {
    std::fprintf(stderr, "libdov_sim: %s\n", message.c_str());
    std::fflush(stderr);
}

bool Session::verbose() {
    const char* v = std::getenv(kVerboseVariable);
    return v && *v;
}

void Session::refresh() {
    const char* configured = std::getenv(kScenarioVariable);
    const std::string path = configured ? configured : "";
    const auto stamp = stampOf(path);
    if (started_ && path == scenarioPath_ && sameStamp(stamp, scenarioStamp_)) return;

    // A new version of the same file keeps the port open; only a new path, or the first call,
    // closes it.
    if (!started_ || path != scenarioPath_) open_ = false;  // another reader
    started_ = true;
    scenarioPath_ = path;
    scenarioStamp_ = stamp;
    stateFile_.reset();
    if (path.empty()) {
        scenario_ = builtInScenario();
    } else if (!stamp || !std::ifstream(path)) {
        warn("scenario " + path + " cannot be read; the built-in card is used");
        scenario_ = builtInScenario();
    } else {
        scenario_ = readScenario(path, warn);
        stateFile_.emplace(path);
    }
    // Every reread resets the in-process state, even when only the file's version changed.
    memory_ = freshState(scenario_);
}

std::int32_t Session::apply(ReaderState& state, EntryPoint entry, const Operation& operation, bool& changed) {
    Call call{scenario_, state};
    // The hand file is applied before the fault is taken, so the operation already sees the card
    // just moved.
    if (!scenarioPath_.empty() && applyHand(scenarioPath_, state, warn)) call.changed = true;
    bool consumed = false;
    const auto fault = state.faults[indexOf(entry)].take(&consumed);
    // A used-up item, a "-" too, is a change of the state to keep.
    if (consumed) call.changed = true;
    if (fault) {
        if (verbose())
            warn(std::string(kEntryPointNames[indexOf(entry)]) + " answers the queued result " +
                 std::to_string(*fault));
    }
    const std::int32_t result = operation(call, fault);
    changed = call.changed;
    return result;
}

std::int32_t Session::runOnState(EntryPoint entry, const Operation& operation) {
    bool changed = false;
    if (stateFile_) {
        std::optional<StateFile::Lock> held;
        std::optional<ReaderState> shared;
        try {
            held.emplace(stateFile_->lock());
            // The lock stays held in `held` until this function returns, so load, operation and
            // store act as one step toward other processes.
            shared = stateFile_->load(scenario_, warn);
        } catch (const std::system_error& e) {
            warn(std::string(e.what()) + "; the reader's state is kept in this process only");
            stateFile_.reset();
        }
        if (shared) {
            const std::int32_t result = apply(*shared, entry, operation, changed);
            if (changed) {
                try {
                    stateFile_->store(*shared);
                } catch (const std::system_error& e) {
                    warn(std::string(e.what()) + "; the reader's state is kept in this process only");
                    stateFile_.reset();
                    // After a failed store, the changed state moves to memory_, so later calls go
                    // on from it.
                    memory_ = std::move(*shared);
                }
            }
            return result;
        }
    }
    return apply(memory_, entry, operation, changed);
}

std::int32_t Session::run(EntryPoint entry, const Operation& operation) {
    const std::lock_guard<std::mutex> guard(mutex_);
    try {
        refresh();
        // While the port is closed, every entry point but InitComm fails at once without touching
        // the state.
        if (entry != EntryPoint::InitComm && !open_) return rc::kComErr;
        const std::int32_t result = runOnState(entry, operation);
        // Only a value result opens or closes the port, so a failed InitComm leaves it closed and
        // a failed PortClose leaves it open.
        if (isValueResult(result)) {
            if (entry == EntryPoint::InitComm) open_ = true;
            if (entry == EntryPoint::PortClose) open_ = false;
        }
        return result;
    } catch (const std::exception& e) {
        warn(std::string(kEntryPointNames[indexOf(entry)]) + ": " + e.what());
        // Any exception is reported on standard error and turned into rc::kComInvalidResponse
        // instead of leaving the call.
        return rc::kComInvalidResponse;
    }
}

}  // namespace zan_pos::sim

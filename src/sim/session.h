#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "sim/card_operations.h"
#include "sim/entry_point.h"
#include "sim/reader_state.h"
#include "sim/scenario.h"
#include "sim/state_file.h"

namespace zan_pos::sim {

// What tells one version of a scenario file from another.
struct FileStamp {
    timespec modified{};
    timespec changed{};
    std::uintmax_t size = 0;
    std::uintmax_t inode = 0;
};

// The reader as this process sees it. The scenario is named by env
// ZAN_POS_SIM_SCENARIO and looked at on every call: another path is another
// reader (port closed, state afresh); the same path with a new version of the
// file is read again. With a scenario the state lives in its state file,
// shared with other processes; without one (or when the state file cannot be
// used) in this process only.
class Session {
public:
    static Session& instance();

    // An entry point's work, given the result queued for it, if any.
    using Operation = std::function<std::int32_t(Call& call, std::optional<std::int32_t> fault)>;

    // Runs one entry point: every one but InitComm answers 100001 while the
    // port is closed; a successful InitComm opens it, PortClose closes it.
    std::int32_t run(EntryPoint entry, const Operation& operation);

    // One line on standard error.
    static void warn(const std::string& message);
    // Whether env ZAN_POS_SIM_VERBOSE asks for a running commentary.
    static bool verbose();

private:
    void refresh();
    std::int32_t apply(ReaderState& state, EntryPoint entry, const Operation& operation, bool& changed);
    std::int32_t runOnState(EntryPoint entry, const Operation& operation);

    std::mutex mutex_;
    bool started_ = false;
    std::string scenarioPath_;
    std::optional<FileStamp> scenarioStamp_;
    Scenario scenario_;
    std::optional<StateFile> stateFile_;
    ReaderState memory_;
    bool open_ = false;
};

}  // namespace zan_pos::sim

#pragma once

// Trapped failures are not silent: each failure a member turns into its
// failure value is described with the member, the error number and the
// description (secret arguments masked), handed to the host's observer
// (zanpos call prints it as a warning) and to the recorder the component
// installs (the daily diagnostics log beside the activity logs).

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "frame/variant.h"

namespace zan_pos {

struct MemberInfo;
struct ClassInfo;

namespace diagnostics {

struct TrappedFailure {
    std::string member;                 // "clsOctopus.mtdInitComm"
    std::optional<std::int32_t> number; // the automation error number, when the failure has one
    std::string description;            // secrets already masked
};

// Records the failure being handled (call inside a catch block). Never throws.
void reportTrapped(std::source_location where) noexcept;

// The host's own view of trapped failures; an empty function removes it.
using Observer = std::function<void(const TrappedFailure&)>;
void setObserver(Observer observer);

// Where failures are kept after the observer has seen them; set once when
// the library loads. A recorder must not throw.
using Recorder = void (*)(const TrappedFailure&) noexcept;
void setRecorder(Recorder recorder) noexcept;

// While alive, names the member a late-bound call is running, so that a
// failure trapped inside it is reported under that name with the values of
// its secret arguments masked.
class CallScope {
public:
    CallScope(const ClassInfo& cls, const MemberInfo& member, const std::vector<Variant>& args) noexcept;
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    const ClassInfo& cls;
    const MemberInfo& member;
    const std::vector<Variant>& args;

private:
    CallScope* outer_;
};

}  // namespace diagnostics
}  // namespace zan_pos

#pragma once

// Trapped failures are not silent: each failure a member turns into its
// failure value is recorded with the member, the error number and the
// description (secret arguments masked) in a daily diagnostics log beside
// the activity logs, and handed to the host's observer (zanpos call prints
// it as a warning).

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

// The diagnostics log of a day: "zanpos-diagnostics-YYYY-MM-DD.log" in the
// activity-log folder, so it is never taken for an API_ or NET_ log.
std::string fileNameFor(std::string_view yearMonthDay);

// The line written for one failure (without its line end).
std::string lineOf(const TrappedFailure& failure, std::string_view time);

// Records the failure being handled (call inside a catch block). Never throws.
void reportTrapped(std::source_location where) noexcept;

// The host's own view of trapped failures; an empty function removes it.
using Observer = std::function<void(const TrappedFailure&)>;
void setObserver(Observer observer);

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

#pragma once

// The daily diagnostics log: every trapped failure, one line each, in the
// activity-log folder. The component installs it as the frame's recorder
// when the library loads.

#include <string>
#include <string_view>

#include "frame/diagnostics.h"

namespace zan_pos::diagnostics {

// The diagnostics log of a day: "zanpos-diagnostics-YYYY-MM-DD.log" in the
// activity-log folder, so it is never taken for an API_ or NET_ log.
std::string fileNameFor(std::string_view yearMonthDay);

// The line written for one failure (without its line end).
std::string lineOf(const TrappedFailure& failure, std::string_view time);

}  // namespace zan_pos::diagnostics

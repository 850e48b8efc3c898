#pragma once

// The result codes the simulated reader answers with. The component's own
// table names the codes it branches on; the two below only the reader needs.

#include <cstdint>

#include "frame/result_codes.h"

namespace zan_pos::sim {

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kFileOpenError = 100002;     // the exchange file cannot be written
inline constexpr std::int32_t kInvalidParameter = 100003;  // null buffer, bad sub-command, negative amount

// Whether a result means "there is a card value", not an error.
inline constexpr bool isValueResult(std::int32_t result) { return result < rc::kErrorThreshold; }

}  // namespace zan_pos::sim

#pragma once

// The result codes the simulated reader answers with, under the names its
// code reads best with.

#include <cstdint>

#include "central/result_codes.h"

namespace zan_pos::sim {

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kFileOpenError = rc::kFileOpen;         // the exchange file cannot be written
inline constexpr std::int32_t kInvalidParameter = rc::kInvalidParam;  // null buffer, bad sub-command, negative amount

// Whether a result means "there is a card value", not an error.
inline constexpr bool isValueResult(std::int32_t result) { return result < rc::kErrorThreshold; }

}  // namespace zan_pos::sim

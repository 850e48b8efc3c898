#pragma once

// How reader results read in the activity log and in the operator boxes.

#include <cstdint>
#include <string>

#include "frame/mdl_central.h"
#include "frame/result_codes.h"

namespace zan_pos {

inline bool isReaderError(std::int32_t result) { return result >= rc::kErrorThreshold; }

inline std::string codeText(std::int32_t result) { return std::to_string(result); }

inline std::string describeResult(std::int32_t result) { return mtdGetErrDesc(codeText(result)); }

// "100001 Communication error. R/W not connected."
inline std::string codeAndDescription(std::int32_t result) {
    return codeText(result) + " " + describeResult(result);
}

}  // namespace zan_pos

#pragma once

// How reader results read in the activity log and in the operator boxes.

#include <cstdint>
#include <string>
#include <string_view>

#include "central/mdl_central.h"
#include "central/result_codes.h"
#include "platform/os/dialogs.h"

namespace zan_pos {

inline bool isReaderError(std::int32_t result) { return result >= rc::kErrorThreshold; }

inline std::string codeText(std::int32_t result) { return std::to_string(result); }

inline std::string describeResult(std::int32_t result) { return mtdGetErrDesc(codeText(result)); }

// "100001 Communication error. R/W not connected."
inline std::string codeAndDescription(std::int32_t result) {
    return codeText(result) + " " + describeResult(result);
}

// The OK box of a failed poll inside the poll and recovery loops: the code and
// its name as title, its description and `advice` on the next line.
inline platform::MessageBox failedPollBox(std::int32_t result, std::string_view advice) {
    platform::MessageBox box;
    box.title = codeText(result) + ": " + mtdGetErrName(codeText(result));
    box.text = describeResult(result) + "\r\n" + std::string(advice);
    box.buttons = platform::Buttons::OK;
    box.icon = platform::Icon::Exclamation;
    box.modality = platform::Modality::System;
    box.foreground = true;
    return box;
}

}  // namespace zan_pos

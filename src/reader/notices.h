#pragma once

// The operator notices of the card terminal: OK boxes in English or Chinese.

#include <string_view>

#include "platform/dialogs.h"

namespace zan_pos {

enum class Notice { Polling, TxnComplete, XFileComplete, Firmware, AccessDenied };

// The box of a notice in the language of `langCode`: exactly "CHI" gives
// Chinese, any other text English.
platform::MessageBox noticeBox(Notice notice, std::string_view langCode);

// Shows the notice and waits until the operator closes it.
void showNotice(Notice notice, std::string_view langCode);

}  // namespace zan_pos

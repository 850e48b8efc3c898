#pragma once

// The operator notices of the card terminal: OK boxes in English or Chinese.

#include <string_view>

#include "platform/os/dialogs.h"

namespace zan_pos {

enum class Notice { Polling, TxnComplete, XFileComplete, Firmware, AccessDenied };

// The box of a notice in the language of `langCode`: exactly "CHI" gives
// Chinese, any other text English.
platform::MessageBox noticeBox(Notice notice, std::string_view langCode);

// Shows the notice and waits until the operator closes it.
void showNotice(Notice notice, std::string_view langCode);

// The records a card transaction leaves behind.
enum class TransactionRecord { ActivityLog, Journal };

// The OK box telling the operator that a record of a card transaction, the
// file `file`, was not written and why (`reason`): the transaction itself
// went as the reader said.
platform::MessageBox unwrittenRecordBox(TransactionRecord record, std::string_view file, std::string_view reason,
                                        std::string_view langCode);

}  // namespace zan_pos

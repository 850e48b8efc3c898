// The records a card transaction leaves: activity log lines and the deduct
// journal. What the reader did stands whether or not they can be written;
// a record that cannot be is told to the operator, once per transaction.

#include <algorithm>

#include "frame/automation_error.h"
#include "central/mdl_central.h"
#include "frame/trap.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"

namespace zan_pos {

namespace {

std::string reasonOf(const std::exception& why) {
    if (const auto* automation = dynamic_cast<const AutomationError*>(&why)) return automation->description();
    return why.what();
}

}  // namespace

clsOctopus::TransactionScope::TransactionScope(clsOctopus& terminal) : terminal_(terminal) {
    if (terminal_.transactionScopes_++ == 0) terminal_.toldUnwritten_.clear();
}

clsOctopus::TransactionScope::~TransactionScope() { --terminal_.transactionScopes_; }

void clsOctopus::tellUnwritten(TransactionRecord record, const std::string& file, const std::exception& why) {
    const std::string reason = reasonOf(why);
    const std::string told = file + '\n' + reason;
    if (std::find(toldUnwritten_.begin(), toldUnwritten_.end(), told) != toldUnwritten_.end()) return;
    toldUnwritten_.push_back(told);
    // A box that cannot be shown must not undo the transaction either.
    trapFailures([&] { platform::services().dialogs->show(unwrittenRecordBox(record, file, reason, LangCode_)); });
}

void clsOctopus::logTransaction(Date when, std::string_view category, std::string_view message) {
    try {
        mtdWriteLog(when, category, message);
    } catch (const std::exception& e) {
        tellUnwritten(TransactionRecord::ActivityLog, activityLogFile(category), e);
    }
}

void clsOctopus::journalPayment(Date paid, std::int32_t intValue, const std::string& strFullReceiptNo,
                                const std::string& strClubHouseID) {
    try {
        mtdWriteSDLog(paid, card_.CardNo, intValue, strFullReceiptNo, strClubHouseID, OriginalValue_, RemainingValue_,
                      card_.CardManufactureID, DeviceID_);
    } catch (const std::exception& e) {
        tellUnwritten(TransactionRecord::Journal, deductJournalFile(), e);
    }
}

}  // namespace zan_pos

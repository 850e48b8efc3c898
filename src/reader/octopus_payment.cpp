// The road a deduct and an add-value share: poll for the card, make the
// library call, let the operator retry, hand an incomplete transaction to
// the recovery, and record the payment that went through.

#include "central/mdl_central.h"
#include "central/result_codes.h"
#include "frame/trap.h"
#include "platform/os/dialogs.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"
#include "reader/payment_kind.h"
#include "reader/result_text.h"

namespace zan_pos {

namespace {

constexpr std::int16_t kPaymentSubCommand = 1;
constexpr std::int16_t kFirstPollTimeout = 30;
constexpr std::int16_t kRetryPollTimeout = 10;
constexpr std::int16_t kNoForceRetry = 0;
// However long the caller asked for: the recovery always waits this long
// before it offers Cancel and prints the customer notice.
constexpr std::int16_t kRecoveryWindow = 20;

const std::string kRetryAnswer = std::to_string(platform::answer::kRetry);

}  // namespace

bool clsOctopus::takePayment(const PaymentKind& kind, const std::function<std::int32_t()>& attempt,
                             std::int32_t intValue, const std::string& strUsrID, const std::string& strClubHouseID,
                             const std::string& strFullReceiptNo) {
    const TransactionScope transaction(*this);
    std::int32_t result = 0;  // the last library result
    std::int16_t subCommand = kPaymentSubCommand, timeout = kFirstPollTimeout;
    if (!mtdPollTxn(subCommand, timeout, kNoForceRetry, intValue)) {
        ErrCode_ = codeText(result);  // no card was read: "0"
        return false;
    }
    // The card each library call ran on: the one the poll before it read. An
    // incomplete transaction must be finished on that card, which may hold
    // the value already taken.
    std::string cardOfAttempt = card_.CardNo;
    result = attempt();

    const std::string incomplete = codeText(rc::kIncomplete);
    while (isReaderError(result)) {
        mtdReconnectOnCommErr(result, intValue);
        logTransaction(platform::services().clock->now(), kind.category, codeAndDescription(result));
        if (result == rc::kIncomplete) {
            const std::string cardToRecover = cardOfAttempt;
            mtdShowErrMsg(incomplete, LangCode_, false, 0, cardToRecover);
            std::int16_t recoverySub = kPaymentSubCommand, recoveryTimeout = kRetryPollTimeout;
            if (!mtdPollTxn100022(recoverySub, recoveryTimeout, cardToRecover, strUsrID, intValue, strFullReceiptNo,
                                  incomplete, std::string(kind.category), kRecoveryWindow))
                break;
        } else {
            if (mtdShowErrMsg(codeText(result), LangCode_, false, 0, "") != kRetryAnswer) break;
            mtdShowPollingMsg();
            std::int16_t retrySub = kPaymentSubCommand, retryTimeout = kRetryPollTimeout;
            if (!mtdPollTxn(retrySub, retryTimeout, kNoForceRetry, intValue)) break;
        }
        cardOfAttempt = card_.CardNo;
        result = attempt();
    }
    if (isReaderError(result)) {
        ErrCode_ = codeText(result);
        return false;
    }

    // The reader has taken or loaded the value: from here on the answer is
    // true whatever else fails; a record that cannot be written is told.
    RemainingValue_ = result;
    const Date paid = platform::services().clock->now();
    logTransaction(paid, kind.category,
                   card_.CardNo + ", " + std::to_string(intValue) + ", " + codeText(RemainingValue_));
    journalPayment(paid, intValue, strFullReceiptNo, strClubHouseID);
    if (kind.completionNotice) trapFailures([&] { mtdShowTxnCompleteMsg(); });
    return true;
}

}  // namespace zan_pos

// Recovery of an incomplete transaction: the reader may already have taken
// the value, so the same card must be read again before the payment is
// repeated. The operator is told which card is wanted; once the wait has
// gone on long enough the customer gets a printed notice and the operator
// may give up.

#include <limits>

#include "frame/automation_error.h"
#include "central/log_categories.h"
#include "central/mdl_central.h"
#include "frame/registry.h"
#include "frame/text.h"
#include "frame/trap.h"
#include "platform/os/dialogs.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"
#include "reader/poll_arguments.h"
#include "reader/result_text.h"
#include "reader/simulated_clock.h"

namespace zan_pos {

namespace {

constexpr std::string_view kReceiptPrinterProgId = "ZAN_POS.clsReceiptPrinter";
constexpr std::string_view kClubProgId = "ZAN_POS.clsClub";
constexpr std::string_view kPollError = "Poll Error";
const std::string kOkAnswer = std::to_string(platform::answer::kOK);
const std::string kCancelAnswer = std::to_string(platform::answer::kCancel);

Date now() { return platform::services().clock->now(); }

// The box of a failed poll during a recovery; its answer as decimal text.
std::string showPollErrorBox(std::int32_t result) {
    return std::to_string(platform::services().dialogs->show(failedPollBox(result, kPollError)));
}

// A printer's Boolean answer; nothing or null counts as false.
bool answeredTrue(const Variant& answer) { return !answer.isEmpty() && !answer.isNull() && answer.toBool(); }

}  // namespace

bool clsOctopus::printIncompleteNotice(Object& printer, std::int32_t intValue, const std::string& strReceiptNo,
                                       const std::string& strUsrID, const std::string& strOriginalCard,
                                       const std::string& workstation) {
    mtdGetTimeVer();  // the notice names the reader as it is now
    printer.invoke("IfInitPrinter");
    std::vector<Variant> args{Variant(intValue),          Variant(strReceiptNo),    Variant(strUsrID),
                              Variant(codeText(DeviceID_)), Variant(strOriginalCard), Variant(workstation)};
    return answeredTrue(printer.invoke("mtdPrint100022ErrReceipt", args));
}

bool clsOctopus::mtdPollTxn100022(std::int16_t& intPollSubCom, std::int16_t& intPollTimeout,
                                  const std::string& strOriginalCard, const std::string& strUsrID,
                                  std::int32_t intValue, const std::string& strReceiptNo,
                                  const std::string& str100022ErrCde, const std::string& strAction,
                                  std::int16_t intForceRetryTimeout) {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        // The value may already be off the card: a line that cannot be
        // written is told, and the recovery goes on.
        const TransactionScope transaction(*this);
        const ObjectPtr club = createObject(kClubProgId);
        const ObjectPtr printer = createObject(kReceiptPrinterProgId);
        const std::string workstation = club->invoke("mtdGetMachineName").toText();
        std::string lastAnswer = kOkAnswer;
        bool noticePrinted = false;
        std::int16_t pass = 0;
        normalisePoll(intPollSubCom, intPollTimeout);

        const auto printNoticeOnce = [&] {
            if (!noticePrinted)
                noticePrinted =
                    printIncompleteNotice(*printer, intValue, strReceiptNo, strUsrID, strOriginalCard, workstation);
        };

        SimulatedClock clock;
        PollBuffer buffer{};
        for (;;) {
            if (pass == std::numeric_limits<std::int16_t>::max()) err::raise(err::kOverflow, "recovery passes");
            ++pass;
            const std::int32_t result = pollReader(intPollSubCom, intPollTimeout, buffer);
            // Inside the quiet window the operator can only acknowledge.
            const bool quiet = clock.elapsedSeconds() < intForceRetryTimeout;
            if (!isReaderError(result)) {
                mtdParsePollData(intPollSubCom, pollDataText(buffer.data(), buffer.size()));
                if (card_.CardNo == strOriginalCard) {
                    RemainingValue_ = result;
                    OriginalValue_ = result;
                    logTransaction(now(), logcat::kPoll, card_.CardNo + ", " + codeText(RemainingValue_));
                    return true;
                }
                // Another card: name the one that is wanted.
                if (quiet) {
                    mtdShowErrMsg(str100022ErrCde, LangCode_, false, pass, strOriginalCard);
                } else {
                    printNoticeOnce();
                    lastAnswer = mtdShowErrMsg(str100022ErrCde, LangCode_, true, pass, strOriginalCard);
                }
            } else {
                logTransaction(now(), logcat::kPoll, codeAndDescription(result));
                mtdReconnectOnCommErr(result, intValue);
                if (quiet) {
                    lastAnswer = showPollErrorBox(result);
                    mtdShowErrMsg(str100022ErrCde, LangCode_, false, pass, strOriginalCard);
                } else {
                    printNoticeOnce();
                    lastAnswer = showPollErrorBox(result);
                    lastAnswer = mtdShowErrMsg(codeText(result), LangCode_, false, 0, "");
                }
                mtdDisplayAmount(intValue);
            }
            clock.advance();

            if (lastAnswer == kCancelAnswer) {
                const std::string_view category = strAction == logcat::kAddValue ? logcat::kAddValue : logcat::kDeduct;
                logTransaction(now(), category,
                               std::string(trimBlanks(str100022ErrCde)) + " " + mtdGetErrDesc(str100022ErrCde) +
                                   " (" + strUsrID + " pressed Cancel)");
                return false;
            }
        }
    });
}

}  // namespace zan_pos

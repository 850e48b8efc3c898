// Polling for a card: the retry loop with its operator boxes and simulated
// clock, and the decoding of the card that was read.

#include <algorithm>
#include <array>

#include "central/log_categories.h"
#include "central/mdl_central.h"
#include "central/result_codes.h"
#include "frame/trap.h"
#include "platform/os/dialogs.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"
#include "reader/poll_arguments.h"
#include "reader/result_text.h"
#include "reader/simulated_clock.h"

namespace zan_pos {

namespace {

// Advice line under the code's description in the box shown inside the force-retry window, where
// the operator can only press OK and the loop retries on its own.
constexpr std::string_view kPleaseTryAgain = "Please Try Again";
// Compared with the text mtdShowErrMsg returns; it is only checked when intForceRetryTimeout is 0,
// because inside the window the answer is always the OK answer.
constexpr std::string_view kCancelAnswer = "2";

// Cards the resident look-up accepts although they cannot pay: the card
// could still be read and identifies its holder.
constexpr std::array kResidentAccepted{rc::kCardBlocked, rc::kCardRejected, rc::kCardBlockedByCall, rc::kPollAuth};

// Used twice: to stop retrying a resident poll at once, and after the loop to accept the card in
// spite of the error code.
bool residentAccepts(std::int32_t result) {
    return std::find(kResidentAccepted.begin(), kResidentAccepted.end(), result) != kResidentAccepted.end();
}

// The box of a failed poll inside the force-retry window: the operator can
// only acknowledge it, the loop retries by itself.
void showPleaseTryAgain(std::int32_t result) {
    platform::services().dialogs->show(failedPollBox(result, kPleaseTryAgain));
}

}  // namespace

// When not authorised, only TxnHist is emptied and the other card fields keep the previous poll's
// values. The decode result is ignored, so an ignored or failed decode also leaves earlier fields
// in place.
void clsOctopus::mtdParsePollData(std::int16_t intPollSubCom, const std::string& strPollData) {
    if (!mtdCheckAuthorised()) {
        card_.TxnHist.clear();
        return;
    }
    decodePollData(intPollSubCom, strPollData, card_);
}

// The sub-command and time-out are narrowed to bytes; normalisePoll beforehand keeps them within
// 0–2 and 0–30, so the casts keep their values.
std::int32_t clsOctopus::pollReader(std::int16_t subCommand, std::int16_t timeout, PollBuffer& buffer) {
    return platform::services().reader->Poll(static_cast<std::uint8_t>(subCommand),
                                              static_cast<std::uint8_t>(timeout), buffer.data());
}

// The poll result is stored as both the remaining and the original value; for a resident-accepted
// error this is the error code itself.
void clsOctopus::acceptPolledCard(std::int16_t subCommand, const PollBuffer& buffer, std::int32_t value) {
    mtdParsePollData(subCommand, pollDataText(buffer.data(), buffer.size()));
    RemainingValue_ = value;
    OriginalValue_ = value;
}

bool clsOctopus::pollCard(bool resident, std::int16_t& intPollSubCom, std::int16_t& intPollTimeout,
                          std::int16_t intForceRetryTimeout, std::int32_t intValue) {
    // Any exception thrown inside makes the call answer false.
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        // The values actually used are written back to the caller's variables.
        normalisePoll(intPollSubCom, intPollTimeout);

        PollBuffer buffer{};
        std::int32_t result = pollReader(intPollSubCom, intPollTimeout, buffer);
        // The clock starts after the first poll and is advanced before each log line, so the first
        // retry is logged at start + 2 s.
        SimulatedClock clock;
        while (isReaderError(result)) {
            if (resident && residentAccepts(result)) break;
            clock.advance();
            mtdWriteLog(clock.loopTime(), logcat::kPoll, codeAndDescription(result));
            mtdReconnectOnCommErr(result, intValue);

            std::string answer;
            // Elapsed time reads 2, 4, 6… after each advance. With a window of 6, the first two
            // failures show the box and retry, and the third stores ErrCode_ and stops. With 0,
            // the operator box is shown instead. A negative window stops at the first failure.
            if (clock.elapsedSeconds() < intForceRetryTimeout) {
                showPleaseTryAgain(result);
                answer = std::to_string(platform::answer::kOK);
            } else if (intForceRetryTimeout != 0) {
                // The window has run out: the caller learns why.
                ErrCode_ = codeText(result);
                break;
            } else {
                answer = mtdShowErrMsg(codeText(result), LangCode_, false, 0, "");
            }
            // Cancel is only honoured when there is no force-retry window.
            if (intForceRetryTimeout == 0 && answer == kCancelAnswer) break;
            // An error that is not a retry error ends the loop, even inside the window.
            if (!mtdIsRetryErr(codeText(result))) break;
            result = pollReader(intPollSubCom, intPollTimeout, buffer);
        }

        const auto now = [] { return platform::services().clock->now(); };
        // A result that is still an error here returns false; ErrCode_ is set only when the window
        // ran out.
        if (!isReaderError(result)) {
            acceptPolledCard(intPollSubCom, buffer, result);
            mtdWriteLog(now(), logcat::kPoll, card_.CardNo + ", " + codeText(RemainingValue_));
            return true;
        }
        // The error's description is logged before the card line, so the log shows why a resident
        // card was accepted.
        if (resident && residentAccepts(result)) {
            acceptPolledCard(intPollSubCom, buffer, result);
            mtdWriteLog(now(), logcat::kPoll, codeAndDescription(result));
            mtdWriteLog(now(), logcat::kPoll, card_.CardNo + ", " + codeText(RemainingValue_));
            return true;
        }
        return false;
    });
}

bool clsOctopus::mtdPollTxn(std::int16_t& intPollSubCom, std::int16_t& intPollTimeout,
                            std::int16_t intForceRetryTimeout, std::int32_t intValue) {
    return pollCard(false, intPollSubCom, intPollTimeout, intForceRetryTimeout, intValue);
}

bool clsOctopus::mtdPollResidentOctopusTxn(std::int16_t& intPollSubCom, std::int16_t& intPollTimeout,
                                           std::int16_t intForceRetryTimeout, std::int32_t intValue) {
    return pollCard(true, intPollSubCom, intPollTimeout, intForceRetryTimeout, intValue);
}

}  // namespace zan_pos

// The reader's customer display, the identifier write and the reconnect
// after a communication error.

#include "central/log_categories.h"
#include "central/mdl_central.h"
#include "central/result_codes.h"
#include "frame/trap.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"
#include "reader/result_text.h"

namespace zan_pos {

namespace {

// Values the display call takes for "nothing to show" and for an error mark.
constexpr std::int32_t kBlank = -30000;
constexpr std::int32_t kErrorMark = -30001;
constexpr std::uint8_t kNoLight = 0, kNoSound = 0;
constexpr std::uint8_t kErrorLight = 8, kErrorSound = 2;

// Only 0 to 255 pass, so a negative value is never wrapped by the cast to uint8_t.
bool fitsInByte(std::int16_t v) { return v >= 0 && v <= 255; }

}  // namespace

// True only when the reader returns exactly 0. There is no log and no authorisation check here, so
// every caller in this file gates it itself.
bool clsOctopus::showOnReader(std::int32_t amount, std::int32_t remaining, std::uint8_t led, std::uint8_t sound) {
    return platform::services().reader->TxnAmt(amount, remaining, led, sound) == 0;
}

bool clsOctopus::mtdDisplayAmount(std::int32_t intV) {
    // The && short-circuits: an unauthorised call never reaches the reader, and mtdCheckAuthorised
    // has already shown the denied notice.
    return trapFailures(false, [&] { return mtdCheckAuthorised() && showOnReader(intV, kBlank, kNoLight, kNoSound); });
}

bool clsOctopus::mtdTestOctopus(std::int32_t intV, std::int32_t intRV, std::int16_t intLED, std::int16_t intSound) {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        // The reader takes one byte for each; anything wider is refused here.
        if (!fitsInByte(intLED) || !fitsInByte(intSound)) return false;
        return showOnReader(intV, intRV, static_cast<std::uint8_t>(intLED), static_cast<std::uint8_t>(intSound));
    });
}

bool clsOctopus::mtdIdleDisplay() {
    // Shows zero as the amount, whereas mtdClearDisplay blanks both values.
    return trapFailures(false, [&] { return mtdCheckAuthorised() && showOnReader(0, kBlank, kNoLight, kNoSound); });
}

bool clsOctopus::mtdClearDisplay() {
    return trapFailures(false,
                        [&] { return mtdCheckAuthorised() && showOnReader(kBlank, kBlank, kNoLight, kNoSound); });
}

bool clsOctopus::mtdCardErrDisplay() {
    return trapFailures(false, [&] {
        return mtdCheckAuthorised() && showOnReader(kBlank, kErrorMark, kErrorLight, kErrorSound);
    });
}

// Goes to the reader without the authorisation gate. The time is taken before the call, and every
// result is logged.
bool clsOctopus::mtdWriteID(std::int32_t intID) {
    return trapFailures(false, [&] {
        const Date t = platform::services().clock->now();
        const std::int32_t result = platform::services().reader->WriteID(intID);
        if (result == 0) {
            mtdWriteLog(t, logcat::kWriteID, codeText(result));
            return true;
        }
        mtdWriteLog(t, logcat::kWriteID, describeResult(result));
        return false;
    });
}

// Only the two communication codes cause a reconnect. The amount is shown again only when
// positive, because a successful InitComm switches to the idle display.
void clsOctopus::mtdReconnectOnCommErr(std::int32_t intErrCode, std::int32_t intValue) {
    if (intErrCode != rc::kComErr && intErrCode != rc::kComInvalidResponse) return;
    mtdInitComm();
    if (intValue > 0) mtdDisplayAmount(intValue);
}

}  // namespace zan_pos

// Card enquiries: read a presented card and show it on the reader, and the
// small look-ups that turn card codes into words.

#include <array>
#include <limits>

#include "frame/trap.h"
#include "frame/variant.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"

namespace zan_pos {

namespace {

// Same blank value as the display file uses for "nothing to show".
constexpr std::int32_t kBlank = -30000;
constexpr std::uint8_t kGreenLight = 2, kNoSound = 0;
// Converts the card's available-fund count into an amount; see mtdGetAvalAutoPayAmount.
constexpr std::int32_t kAutoPayUnit = 50;

// Polls of the enquiries: sub-command and time-out; no force-retry window,
// no amount.
constexpr std::int16_t kRemainingSubCommand = 0, kCardInfoSubCommand = 1, kHistorySubCommand = 2;
// The remaining-value and card-info enquiries wait the long time-out; the history enquiry waits
// the shorter one.
constexpr std::int16_t kLongTimeout = 30, kHistoryTimeout = 10;

struct CodeName {
    std::int16_t code;
    std::string_view name;
};

constexpr std::string_view kPersonalized = "Personalized";
constexpr std::string_view kAdult = "Adult", kStudent = "Student", kChild = "Child", kElder = "Elder";
// Codes 9 to 12 repeat the names of 1 to 4; mtdGetCardClassName prefixes those from 9 up. Code 10
// gives "Personalized Student", 2 gives "Student", 5 gives "".
constexpr std::array kCardClasses{CodeName{1, kAdult},  CodeName{2, kStudent}, CodeName{3, kChild},
                                  CodeName{4, kElder},  CodeName{9, kAdult},   CodeName{10, kStudent},
                                  CodeName{11, kChild}, CodeName{12, kElder}};
constexpr std::int16_t kFirstPersonalizedClass = 9;
constexpr std::array kCardLanguages{CodeName{0, "Chinese"}, CodeName{1, "English"}};

template <std::size_t N>
std::string_view nameOf(const std::array<CodeName, N>& table, std::int16_t code) {
    for (const auto& row : table)
        if (row.code == code) return row.name;
    return {};
}

// What a refused look-up answers: the Boolean false as text.
std::string refusedText() { return Variant(false).toText(); }

}  // namespace

// The result of the final display call is ignored, so true means only that the poll succeeded.
bool clsOctopus::mtdEnquireRemaining() {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        mtdClearDisplay();
        mtdShowPollingMsg();
        std::int16_t subCommand = kRemainingSubCommand, timeout = kLongTimeout;
        if (!mtdPollTxn(subCommand, timeout, 0, 0)) return false;
        showOnReader(kBlank, RemainingValue_, kGreenLight, kNoSound);
        return true;
    });
}

// No polling notice is shown here, and the resident-card poll is used; on success both values are
// blanked with the green light.
bool clsOctopus::mtdEnquireCardInfo() {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        mtdClearDisplay();
        std::int16_t subCommand = kCardInfoSubCommand, timeout = kLongTimeout;
        if (!mtdPollResidentOctopusTxn(subCommand, timeout, 0, 0)) return false;
        showOnReader(kBlank, kBlank, kGreenLight, kNoSound);
        return true;
    });
}

// Same steps as the remaining-value enquiry, but with the history sub-command and the shorter
// time-out.
bool clsOctopus::mtdEnquireLastTenTxn() {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        mtdClearDisplay();
        mtdShowPollingMsg();
        std::int16_t subCommand = kHistorySubCommand, timeout = kHistoryTimeout;
        if (!mtdPollTxn(subCommand, timeout, 0, 0)) return false;
        showOnReader(kBlank, RemainingValue_, kGreenLight, kNoSound);
        return true;
    });
}

std::string clsOctopus::mtdGetCardClassName(std::int16_t intCardClassCode) {
    return trapFailures(refusedText(), [&] {
        // Unauthorised calls and trapped failures give the same refused text.
        if (!mtdCheckAuthorised()) return refusedText();
        const std::string_view name = nameOf(kCardClasses, intCardClassCode);
        if (name.empty() || intCardClassCode < kFirstPersonalizedClass) return std::string(name);
        return std::string(kPersonalized) + " " + std::string(name);
    });
}

std::string clsOctopus::mtdGetCardLang(std::int16_t intCardLangCode) {
    return trapFailures(refusedText(), [&] {
        if (!mtdCheckAuthorised()) return refusedText();
        return std::string(nameOf(kCardLanguages, intCardLangCode));
    });
}

std::int32_t clsOctopus::mtdGetAvalAutoPayAmount() {
    return trapFailures(std::int32_t{0}, [&] {
        if (!mtdCheckAuthorised()) return std::int32_t{0};
        // Formed as a 16-bit number: a product beyond its range is a failure.
        const std::int32_t amount = std::int32_t{card_.CardAvalFund} * kAutoPayUnit;
        if (amount > std::numeric_limits<std::int16_t>::max() || amount < std::numeric_limits<std::int16_t>::min())
            return std::int32_t{0};
        return amount;
    });
}

}  // namespace zan_pos

/*
 * Builds a Scenario from an INI-style file. It starts from the built-in scenario and overrides
 * each key the file gives with a value that passes that key's check. ScenarioReader reads one key
 * through platform::Settings and strips a trailing comment. Its take method either stores the
 * converted value or warns and keeps the current one. readScenario reads card 1, then [CARD.2]
 * onward, then the reader, fault and device sections; the reader checks need the final card count,
 * so the cards come first.
 */
#include "sim/scenario.h"

#include <limits>
#include <optional>

#include "frame/text.h"
#include "platform/files/settings.h"
#include "sim/sim_text.h"

namespace zan_pos::sim {

namespace {

// Scenario values may be long (a card's whole history on one line).
constexpr std::size_t kValueBuffer = 4096;
// Returned for a key that is not there, so that "Key=" can be told apart.
constexpr std::string_view kMissing = "\x1f";
constexpr std::size_t kLongestCardText = 32;
constexpr std::int32_t kLongestShort = std::numeric_limits<std::int16_t>::max();

constexpr std::string_view kCardSection = "CARD";
constexpr std::string_view kFaultSection = "FAULTS";
constexpr std::string_view kDeviceSection = "DEVICE";
constexpr std::string_view kReaderSection = "READER";

class ScenarioReader {
public:
    ScenarioReader(const std::filesystem::path& file, const Warn& warn) : file_(file), warn_(warn) {}

    // The value of a key, without a trailing comment; nothing when absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const {
        // A value exactly equal to kMissing is taken as an absent key, so that text can never be
        // given as a real value.
        const std::string raw = platform::Settings::read(file_, section, key, kMissing, kValueBuffer);
        if (raw == kMissing) return std::nullopt;
        return std::string(withoutComment(raw));
    }

    void reject(std::string_view section, std::string_view key, std::string_view value,
                std::string_view expected) const {
        warn_("scenario " + file_.string() + ": [" + std::string(section) + "] " + std::string(key) + "=" +
              std::string(value) + " is not " + std::string(expected) + "; the built-in value is used");
    }

    // Sets `target` from the key when `convert` accepts its value.
    template <class T, class Convert>
    void take(std::string_view section, std::string_view key, std::string_view expected, T& target,
              Convert convert) const {
        const auto text = value(section, key);
        if (!text) return;
        // An absent key and a refused value both leave target untouched, so the built-in value
        // stays; only the refused one is reported.
        if (auto converted = convert(*text)) target = std::move(*converted);
        else reject(section, key, *text, expected);
    }

private:
    // Held by reference: a ScenarioReader must not outlive the path and the warn callback it was
    // built from.
    const std::filesystem::path& file_;
    const Warn& warn_;
};

std::optional<std::string> cardText(const std::string& text) {
    // Refuses empty text, more than kLongestCardText characters, any comma and any control
    // character.
    if (text.empty() || text.size() > kLongestCardText || text.find(',') != std::string::npos ||
        !isSingleLine(text))
        return std::nullopt;
    return text;
}

// Five whole numbers joined by "-": two 32-bit, then three 16-bit ones.
std::optional<std::string> cardDetails(const std::string& text) {
    const auto parts = splitAt(text, '-');
    if (parts.size() != 5) return std::nullopt;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto n = parseInt32(parts[i]);
        // parseInt32 alone would accept a sign or blanks, so each part must also be plain digits:
        // "0-0-1-1-2" passes, "0-+1-1-1-1" fails.
        if (!n || parts[i].empty() || parts[i].find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        // The first two parts only need to fit 32 bits; parts three to five must not exceed the
        // int16_t maximum.
        if (i >= 2 && *n > kLongestShort) return std::nullopt;
    }
    return text;
}

std::optional<std::int32_t> storedValue(const std::string& text) {
    const auto n = parseInt32(text);
    if (!n || *n < 0 || *n > kHighestValue) return std::nullopt;
    return n;
}

std::optional<std::vector<TxnRecord>> history(const std::string& text) {
    auto records = splitRecords(text);
    // A longer list is cut to its first kHistoryCapacity records rather than refused, and no
    // warning is given.
    if (records && records->size() > kHistoryCapacity) records->resize(kHistoryCapacity);
    return records;
}

std::optional<bool> yesNo(const std::string& text) {
    // Case does not matter, so "y" and "n" count too; anything else, such as "yes", is refused.
    if (equalsNoCase(text, "Y")) return true;
    if (equalsNoCase(text, "N")) return false;
    return std::nullopt;
}

CardSetup builtInCard() {
    CardSetup c;
    c.card.number = "80012345";
    c.card.details = "0-0-1-1-2";
    c.card.manufactureId = "5C3A9E71";
    c.value = 2500;
    c.limit = 10000;
    c.history = {
        {"17", "-150", "20260301091500", "1715004", "0042"},
        {"17", "500", "20260228183000", "1715004", "0041"},
    };
    return c;
}

// The section of card n: [CARD] for the first, [CARD.n] for the others.
std::string cardSection(std::size_t n) {
    // Card 1 is [CARD] and card 3 is [CARD.3]; there is no [CARD.1].
    return n == 1 ? std::string(kCardSection) : std::string(kCardSection) + "." + std::to_string(n);
}

void readCard(const ScenarioReader& in, const std::string& section, CardSetup& c) {
    in.take(section, "Number", "a card number (up to 32 characters, no comma)", c.card.number, cardText);
    in.take(section, "Details", "five whole numbers joined by \"-\"", c.card.details, cardDetails);
    in.take(section, "ManufactureID", "an identifier (up to 32 characters, no comma)", c.card.manufactureId,
            cardText);
    in.take(section, "Value", "a whole number from 0 to 99999", c.value, storedValue);
    in.take(section, "Limit", "a whole number from 0 to 99999", c.limit, storedValue);
    in.take(section, "History", "a list of five-field records", c.history, history);
}

}  // namespace

Scenario builtInScenario() {
    Scenario s;
    s.cards = {builtInCard()};
    s.onReader = 1;
    s.device = {1715004, 12, 0, 17, 3, 116, 4021, 1030, 17, 1, 4020};
    s.deviceTimeGiven = false;
    return s;
}

Scenario readScenario(const std::filesystem::path& file, const Warn& warn) {
    Scenario s = builtInScenario();
    const ScenarioReader in(file, warn);

    // Card 1 is read over the built-in card in place, so its missing keys keep the built-in
    // fields.
    readCard(in, cardSection(1), s.cards[0]);
    bool present = true;
    in.take(kCardSection, "Present", "Y or N", present, yesNo);
    // Present only sets a first value here; [READER] Card, read later, can override it.
    s.onReader = present ? 1 : kEmptyReader;
    // Further cards follow without gaps; each is known by its number.
    for (std::size_t n = 2; n <= kMostCards && in.value(cardSection(n), "Number"); ++n) {
        CardSetup extra = builtInCard();
        readCard(in, cardSection(n), extra);
        s.cards.push_back(std::move(extra));
    }

    const auto cardCount = static_cast<std::int32_t>(s.cards.size());
    // Accepts kEmptyReader up to the card count; with two cards, "2" passes and "3" is refused.
    const auto cardIndex = [cardCount](const std::string& t) -> std::optional<std::int32_t> {
        const auto n = parseInt32(t);
        if (!n || *n < kEmptyReader || *n > cardCount) return std::nullopt;
        return n;
    };
    const std::string expected = "a card from 0 (none) to " + std::to_string(cardCount);
    in.take(kReaderSection, "Card", expected, s.onReader, cardIndex);
    in.take(kReaderSection, "PollCards", "a list of cards from 0 (none) to " + std::to_string(cardCount),
            s.pollCards, [&](const std::string& t) -> std::optional<FaultQueue> {
                auto queue = FaultQueue::parse(t);
                if (!queue) return std::nullopt;
                for (const std::optional<std::int32_t>& c : queue->results)
                    if (!c || !cardIndex(std::to_string(*c))) return std::nullopt;
                return queue;
            });

    for (std::size_t i = 0; i < kEntryPointCount; ++i)
        in.take(kFaultSection, kEntryPointNames[i], "a list of results (the last may end in *)", s.faults[i],
                FaultQueue::parse);

    for (std::size_t i = 0; i < kDeviceFieldCount; ++i)
        in.take(kDeviceSection, kDeviceFieldNames[i], "a whole 32-bit number", s.device[i],
                [](const std::string& t) { return parseInt32(t); });
    const auto deviceTime = in.value(kDeviceSection, kDeviceFieldNames[kDeviceTimeField]);
    // A DevTime that is missing or invalid leaves this false; an invalid one has already been
    // reported by the loop above.
    s.deviceTimeGiven = deviceTime && parseInt32(*deviceTime);
    return s;
}

}  // namespace zan_pos::sim

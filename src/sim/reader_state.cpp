/*
 * Turns a ReaderState into "key=value" text and back. serializeState writes the header, then a
 * value line and a history line per card, then the reader, poll, fault and exchange items.
 * parseState checks the header, seeds the cards and onReader from the scenario, and hands each
 * later line to apply. Any key or value that apply refuses rejects the whole text. Card keys get
 * their suffix from cardKey and are read back through cardOf, so the two must agree, and a text
 * without card 1's value is refused.
 */
#include "sim/reader_state.h"

#include <charconv>

#include "sim/sim_text.h"

namespace zan_pos::sim {

namespace {

// parseState accepts only this first line or kFormerHeader; any other first line makes the whole
// text unreadable.
constexpr std::string_view kHeader = "# libdov_sim reader state, format 2";
// Format 1 knew one card only; it reads as format 2 with the rest from the
// scenario.
constexpr std::string_view kFormerHeader = "# libdov_sim reader state, format 1";
// Card 1 under the plain keys, card n under "value.n" and "history.n".
constexpr std::string_view kValueKey = "value";
constexpr std::string_view kHistoryKey = "history";
constexpr std::string_view kOnReaderKey = "onReader";
constexpr std::string_view kPolledKey = "polled";
constexpr std::string_view kPollCardsKey = "pollCards";
constexpr std::string_view kWrittenIdKey = "writtenID";
constexpr std::string_view kSequenceKey = "exchangeSequence";
constexpr std::string_view kPendingKey = "pending";
constexpr std::string_view kFaultPrefix = "fault.";

// The value is appended as is, so a newline inside it would become a separate line when parsed and
// break the text.
void line(std::string& out, std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append("\n");
}

std::optional<std::uint32_t> parseUnsigned(std::string_view text) {
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Unlike parseInt32, this takes no sign or blanks: from_chars into an unsigned type refuses a
    // minus, and the whole text must be used, so "12x" gives nothing.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// "value" -> card 1, "value.3" -> card 3; nothing for another key or a card
// the state does not have.
std::optional<std::size_t> cardOf(std::string_view key, std::string_view base, std::size_t cardCount) {
    if (key.substr(0, base.size()) != base) return std::nullopt;
    const std::string_view rest = key.substr(base.size());
    // The bare key is index 0; "value.1" is refused below, so each card has exactly one spelling,
    // the one cardKey writes.
    if (rest.empty()) return 0;
    if (rest.front() != '.') return std::nullopt;
    const auto n = parseUnsigned(rest.substr(1));
    // Example: with three cards, "value.3" gives index 2, while "value.0" or "value.4" give
    // nothing and the line is refused.
    if (!n || *n < 2 || *n > cardCount) return std::nullopt;
    return *n - 1;
}

std::string cardKey(std::string_view base, std::size_t index) {
    return index == 0 ? std::string(base) : std::string(base) + "." + std::to_string(index + 1);
}

// Applies one "key=value" line; false when it does not belong to a state.
bool apply(ReaderState& state, std::string_view key, std::string_view value, bool& sawValue) {
    const std::size_t cardCount = state.cards.size();
    if (const auto card = cardOf(key, kValueKey, cardCount)) {
        const auto n = parseInt32(value);
        if (!n) return false;
        state.cards[*card].value = *n;
        // Only card 1's value is tracked, because parseState refuses a text without that line.
        if (*card == 0) sawValue = true;
    } else if (const auto card = cardOf(key, kHistoryKey, cardCount)) {
        auto records = splitRecords(value);
        if (!records) return false;
        state.cards[*card].history = std::move(*records);
    } else if (key == kOnReaderKey) {
        const auto n = parseInt32(value);
        if (!n || *n < kEmptyReader || *n > static_cast<std::int32_t>(cardCount)) return false;
        state.onReader = *n;
    } else if (key == kPolledKey) {
        // serializeState writes this key only when polled is true, so "1" is its only valid value;
        // a missing key keeps false.
        if (value != "1") return false;
        state.polled = true;
    } else if (key == kPollCardsKey) {
        auto queue = FaultQueue::parse(value);
        if (!queue) return false;
        // A "-" has no place among cards.
        for (const std::optional<std::int32_t>& c : queue->results)
            if (!c || *c < kEmptyReader || *c > static_cast<std::int32_t>(cardCount)) return false;
        state.pollCards = std::move(*queue);
    } else if (key == kWrittenIdKey) {
        const auto n = parseInt32(value);
        if (!n) return false;
        state.writtenId = *n;
    } else if (key == kSequenceKey) {
        const auto n = parseUnsigned(value);
        if (!n) return false;
        state.exchangeSequence = *n;
    } else if (key == kPendingKey) {
        // Repeated pending lines pile up in file order, while every other repeated key just
        // overwrites the earlier one.
        state.pendingExchange.emplace_back(value);
    } else if (key.substr(0, kFaultPrefix.size()) == kFaultPrefix) {
        const std::string_view name = key.substr(kFaultPrefix.size());
        // The text after "fault." must match an entry point name exactly; an unknown name rejects
        // the text.
        for (std::size_t i = 0; i < kEntryPointCount; ++i) {
            if (kEntryPointNames[i] != name) continue;
            auto queue = FaultQueue::parse(value);
            if (!queue) return false;
            state.faults[i] = std::move(*queue);
            return true;
        }
        return false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Copies each card's starting value and history and the scenario's reader card, poll queue and
// faults; polled, writtenId and the exchange items keep their defaults.
ReaderState freshState(const Scenario& scenario) {
    ReaderState state;
    for (const auto& setup : scenario.cards) state.cards.push_back(CardState{setup.value, setup.history});
    state.onReader = scenario.onReader;
    state.pollCards = scenario.pollCards;
    state.faults = scenario.faults;
    return state;
}

std::string serializeState(const ReaderState& state) {
    std::string out(kHeader);
    out += '\n';
    for (std::size_t i = 0; i < state.cards.size(); ++i) {
        line(out, cardKey(kValueKey, i), std::to_string(state.cards[i].value));
        line(out, cardKey(kHistoryKey, i), joinRecords(state.cards[i].history));
    }
    line(out, kOnReaderKey, std::to_string(state.onReader));
    if (state.polled) line(out, kPolledKey, "1");
    // Empty queues and a missing writtenId are left out, and parseState then keeps its defaults
    // for them.
    if (!state.pollCards.results.empty()) line(out, kPollCardsKey, state.pollCards.format());
    if (state.writtenId) line(out, kWrittenIdKey, std::to_string(*state.writtenId));
    line(out, kSequenceKey, std::to_string(state.exchangeSequence));
    for (std::size_t i = 0; i < kEntryPointCount; ++i)
        if (!state.faults[i].results.empty())
            line(out, std::string(kFaultPrefix) + std::string(kEntryPointNames[i]), state.faults[i].format());
    for (const auto& pending : state.pendingExchange) line(out, kPendingKey, pending);
    return out;
}

std::optional<ReaderState> parseState(std::string_view text, const Scenario& scenario) {
    const auto lines = splitAt(text, '\n');
    if (lines.empty() || (lines.front() != kHeader && lines.front() != kFormerHeader)) return std::nullopt;
    // The scenario's cards as they start; the stored lines replace them. The
    // faults and the card queue are not taken from it: what is not stored
    // has been used up.
    ReaderState state;
    // Seeding from the scenario lets a text that lacks some card's lines or the onReader line
    // still fill every card.
    for (const auto& setup : scenario.cards) state.cards.push_back(CardState{setup.value, setup.history});
    state.onReader = scenario.onReader;
    bool sawValue = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view l = lines[i];
        if (l.empty()) continue;
        const auto eq = l.find('=');
        // A non-empty line without "=" makes the whole text invalid; blank lines are skipped.
        if (eq == std::string_view::npos) return std::nullopt;
        if (!apply(state, l.substr(0, eq), l.substr(eq + 1), sawValue)) return std::nullopt;
    }
    if (!sawValue) return std::nullopt;
    return state;
}

}  // namespace zan_pos::sim

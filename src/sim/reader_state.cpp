#include "sim/reader_state.h"

#include <charconv>

#include "sim/sim_text.h"

namespace zan_pos::sim {

namespace {

constexpr std::string_view kHeader = "# libdov_sim reader state, format 1";
constexpr std::string_view kValueKey = "value";
constexpr std::string_view kHistoryKey = "history";
constexpr std::string_view kWrittenIdKey = "writtenID";
constexpr std::string_view kSequenceKey = "exchangeSequence";
constexpr std::string_view kPendingKey = "pending";
constexpr std::string_view kFaultPrefix = "fault.";

void line(std::string& out, std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append("\n");
}

std::optional<std::uint32_t> parseUnsigned(std::string_view text) {
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// Applies one "key=value" line; false when it does not belong to a state.
bool apply(ReaderState& state, std::string_view key, std::string_view value, bool& sawValue) {
    if (key == kValueKey) {
        const auto n = parseInt32(value);
        if (!n) return false;
        state.value = *n;
        sawValue = true;
    } else if (key == kHistoryKey) {
        auto records = splitRecords(value);
        if (!records) return false;
        state.history = std::move(*records);
    } else if (key == kWrittenIdKey) {
        const auto n = parseInt32(value);
        if (!n) return false;
        state.writtenId = *n;
    } else if (key == kSequenceKey) {
        const auto n = parseUnsigned(value);
        if (!n) return false;
        state.exchangeSequence = *n;
    } else if (key == kPendingKey) {
        state.pendingExchange.emplace_back(value);
    } else if (key.substr(0, kFaultPrefix.size()) == kFaultPrefix) {
        const std::string_view name = key.substr(kFaultPrefix.size());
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

ReaderState freshState(const Scenario& scenario) {
    ReaderState state;
    state.value = scenario.value;
    state.history = scenario.history;
    state.faults = scenario.faults;
    return state;
}

std::string serializeState(const ReaderState& state) {
    std::string out(kHeader);
    out += '\n';
    line(out, kValueKey, std::to_string(state.value));
    line(out, kHistoryKey, joinRecords(state.history));
    if (state.writtenId) line(out, kWrittenIdKey, std::to_string(*state.writtenId));
    line(out, kSequenceKey, std::to_string(state.exchangeSequence));
    for (std::size_t i = 0; i < kEntryPointCount; ++i)
        if (!state.faults[i].results.empty())
            line(out, std::string(kFaultPrefix) + std::string(kEntryPointNames[i]), state.faults[i].format());
    for (const auto& pending : state.pendingExchange) line(out, kPendingKey, pending);
    return out;
}

std::optional<ReaderState> parseState(std::string_view text) {
    const auto lines = splitAt(text, '\n');
    if (lines.empty() || lines.front() != kHeader) return std::nullopt;
    ReaderState state;
    bool sawValue = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view l = lines[i];
        if (l.empty()) continue;
        const auto eq = l.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        if (!apply(state, l.substr(0, eq), l.substr(eq + 1), sawValue)) return std::nullopt;
    }
    if (!sawValue) return std::nullopt;
    return state;
}

}  // namespace zan_pos::sim

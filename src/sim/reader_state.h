#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/card.h"
#include "sim/entry_point.h"
#include "sim/fault_queue.h"
#include "sim/scenario.h"

namespace zan_pos::sim {

// What changes on a card while it is used.
struct CardState {
    std::int32_t value = 0;
    std::vector<TxnRecord> history;  // newest first

    bool operator==(const CardState&) const = default;
};

// What changes while the reader is used: each card's value and transaction
// log, which card is on the reader, whether it has been polled, which ones the next polls find, the
// faults not yet returned, the identifier written into the reader, and the
// payments waiting for the next exchange file.
struct ReaderState {
    std::vector<CardState> cards;  // as many as the scenario's cards
    std::int32_t onReader = kEmptyReader;
    // Whether a poll has read the card on the reader since it came onto the
    // reader (and since the port was last opened or closed): payments need it.
    bool polled = false;
    FaultQueue pollCards;
    std::array<FaultQueue, kEntryPointCount> faults;
    std::optional<std::int32_t> writtenId;
    std::vector<std::string> pendingExchange;  // lines of the next exchange file
    std::uint32_t exchangeSequence = 0;        // exchange files written so far

    bool operator==(const ReaderState&) const = default;
};

// The state of a reader that starts with the scenario's card.
ReaderState freshState(const Scenario& scenario);

// The state file's text: one "key=value" line per item.
std::string serializeState(const ReaderState& state);
// Nothing when the text is not a state written by serializeState for this
// scenario's cards. What an older state file does not say (the cards beyond
// the first, the card on the reader) comes from the scenario.
std::optional<ReaderState> parseState(std::string_view text, const Scenario& scenario);

}  // namespace zan_pos::sim

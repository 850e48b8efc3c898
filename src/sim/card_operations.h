#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/reader_state.h"
#include "sim/scenario.h"

namespace zan_pos::sim {

// One call on the reader: the scenario it runs and the state it may change.
// An operation that changes the state sets `changed`, so that only such calls
// store it.
struct Call {
    const Scenario& scenario;
    ReaderState& state;
    bool changed = false;
};

// The device identifier: the one written into the reader, else the scenario's.
std::int32_t deviceId(const Call& call);

// The card on the reader, if there is one.
struct CardOnReader {
    const CardSetup& setup;
    CardState& state;
};
std::optional<CardOnReader> cardOnReader(const Call& call);

// Fills the eleven device numbers.
void readDeviceInfo(const Call& call, std::int32_t* deviceInfo);

// The poll data of a card for a sub-command (0 to 2), at most `limit` bytes
// long: whole transaction records are left out, oldest first, until it fits.
std::string pollData(const CardOnReader& card, int subCommand, std::size_t limit);

// A poll with a valid sub-command (0 to 2). It first moves the next card of
// the scenario's poll queue onto the reader, if one is queued. `fault` is the
// result queued for it, if any: a queued result that still means the card
// was read (a value, or a refusal that carries the card's data) leaves the
// card's poll data in the buffer like a normal poll.
std::int32_t poll(Call& call, std::uint8_t subCommand, char* pollData512, std::optional<std::int32_t> fault);

// Opening or closing the port (InitComm, PortClose), given the result queued
// for it, if any: once it succeeds, the card on the reader must be polled
// again before a payment.
std::int32_t openOrClose(Call& call, std::optional<std::int32_t> fault);

// A payment on the card on the reader; the new value, or the reader's
// refusal (100020 when there is no card, or the card has not been polled
// since it came onto the reader).
std::int32_t deduct(Call& call, std::int32_t amount, const std::uint8_t* txnInfo65);
std::int32_t addValue(Call& call, std::int32_t amount, std::uint8_t type, const std::uint8_t* txnInfo33);

}  // namespace zan_pos::sim

/*
 * Carries out the simulated reader's card work on a Call: finding the card on the reader, polling
 * it, opening or closing the port, and deducting or adding value. A poll moves the next queued
 * card onto the reader and marks it polled. Changing the card, or a successful open or close,
 * clears that mark, and payments refuse with rc::kNoCard until a poll sets it again. A successful
 * payment changes the value, puts a record at the front of the card's history and appends a line
 * to the pending exchange list. Every state change sets call.changed.
 */
#include "sim/card_operations.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/os/dov_abi.h"
#include "sim/sim_clock.h"
#include "sim/sim_codes.h"

namespace zan_pos::sim {

namespace {

// Refusals after which the reader has still read the card and hands back
// its data (the component decodes it for resident cards).
bool cardWasRead(std::int32_t result) {
    return isValueResult(result) || result == rc::kCardBlocked || result == rc::kCardRejected ||
           result == rc::kCardBlockedByCall || result == rc::kPollAuth;
}

void putText(char* buffer, const std::string& text) {
    // The buffer must hold text.size() + 1 bytes; poll passes text already cut to kPollDataSize -
    // 1.
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
}

// The receipt digits the caller packed into the transaction block, two
// bytes as four hex digits ("5678" for receipt ...5678).
std::string receiptDigits(const std::uint8_t* block, std::size_t first) {
    char text[8];
    // Bytes 0x56 0x78 give "5678", and %02X keeps leading zeros, so 0x05 0x00 gives "0500"; eight
    // bytes hold the four digits and the NUL.
    std::snprintf(text, sizeof text, "%02X%02X", block[first], block[first + 1]);
    return text;
}

// Adds a successful payment to the card's log (newest first) and to the
// next exchange file.
void recordPayment(Call& call, const CardOnReader& card, std::int32_t signedAmount, const std::string& receipt,
                   const std::string& kind) {
    const std::string when = compactLocalTime(std::time(nullptr));
    const std::string machine = std::to_string(deviceId(call));
    auto& history = card.state.history;
    // The scenario's company field becomes the record's service provider; the signed amount is
    // negative for a deduction.
    history.insert(history.begin(), TxnRecord{std::to_string(call.scenario.device[kCompanyIdField]),
                                              std::to_string(signedAmount), when, machine, receipt});
    // The oldest record is at the back, so an eleventh payment drops it.
    if (history.size() > kHistoryCapacity) history.resize(kHistoryCapacity);
    // Called after the value changed, so the line carries the new value: deducting 20 from 100
    // writes "...,DEDUCT,-20,80,5678,...".
    call.state.pendingExchange.push_back(when + "," + card.setup.card.number + "," + kind + "," +
                                         std::to_string(signedAmount) + "," + std::to_string(card.state.value) +
                                         "," + receipt + "," + machine);
    call.changed = true;
}

}  // namespace

std::int32_t deviceId(const Call& call) {
    // After a WriteID call, writtenId overrides the scenario's field for poll records, device
    // information and exchange file names.
    return call.state.writtenId.value_or(call.scenario.device[kDeviceIdField]);
}

void readDeviceInfo(const Call& call, std::int32_t* deviceInfo) {
    for (std::size_t i = 0; i < kDeviceFieldCount; ++i) deviceInfo[i] = call.scenario.device[i];
    deviceInfo[kDeviceIdField] = deviceId(call);
    // Unless the scenario fixes the device time, the time field is the current time in seconds
    // since the epoch, cut to 32 bits.
    if (!call.scenario.deviceTimeGiven)
        deviceInfo[kDeviceTimeField] = static_cast<std::int32_t>(std::time(nullptr));
}

std::optional<CardOnReader> cardOnReader(const Call& call) {
    const std::int32_t n = call.state.onReader;
    // Card n sits at index n - 1. A number out of range, or state and scenario card lists of
    // different lengths, give no card rather than a bad index.
    if (n <= kEmptyReader || static_cast<std::size_t>(n) > call.scenario.cards.size() ||
        call.state.cards.size() != call.scenario.cards.size())
        return std::nullopt;
    const auto index = static_cast<std::size_t>(n - 1);
    return CardOnReader{call.scenario.cards[index], call.state.cards[index]};
}

namespace {

// The card a payment may work on: the one on the reader, once a poll has
// read it there.
std::optional<CardOnReader> polledCard(const Call& call) {
    if (!call.state.polled) return std::nullopt;
    return cardOnReader(call);
}

}  // namespace

std::string pollData(const CardOnReader& onReader, int subCommand, std::size_t limit) {
    const Card& card = onReader.setup.card;
    std::string text = card.number + "," + card.details;
    if (subCommand >= 1) text += "," + card.manufactureId;
    if (subCommand == 2) {
        // Records are added newest first while the whole text stays within the limit; the first
        // one that would overflow ends the list. With limit 40 and a 25-byte head, a 14-byte
        // record plus its comma reaches exactly 40 and fits, but a second record does not.
        for (const auto& record : onReader.state.history) {
            const std::string longer = text + "," + joinRecords({record});
            if (longer.size() > limit) break;
            text = longer;
        }
    }
    // The head alone may be longer than the limit; it is then cut rather than left out.
    if (text.size() > limit) text.resize(limit);
    return text;
}

void putOnReader(Call& call, std::int32_t card) {
    // Putting the same card back keeps its polled mark; only a change of card clears it.
    if (call.state.onReader == card) return;
    call.state.onReader = card;
    call.state.polled = false;
    call.changed = true;
}

std::int32_t poll(Call& call, std::uint8_t subCommand, char* pollData512, std::optional<std::int32_t> fault) {
    pollData512[0] = '\0';
    const std::size_t limit = dov::kPollDataSize - 1;  // and its NUL
    if (const auto next = call.state.pollCards.take()) {
        putOnReader(call, *next);
        call.changed = true;  // the queue moved on
    }
    const auto card = cardOnReader(call);
    // A queued fault is returned at once with an empty buffer, unless a card is present and the
    // fault is one after which the card was read. In that case the data is filled in and the fault
    // is returned at the end.
    if (fault && !(card && cardWasRead(*fault))) return *fault;
    // No card: answer at once; the caller's retry loop does the waiting.
    if (!card) return rc::kPollTimeout;
    putText(pollData512, pollData(*card, subCommand, limit));
    // A faulted poll that still read the card also marks it polled, so a payment may follow it.
    if (!call.state.polled) {
        call.state.polled = true;
        call.changed = true;
    }
    return fault ? *fault : card->state.value;
}

std::int32_t openOrClose(Call& call, std::optional<std::int32_t> fault) {
    const std::int32_t result = fault.value_or(kOk);
    // The polled mark clears only when the result passes isValueResult; a queued refusal leaves it
    // as it was.
    if (isValueResult(result) && call.state.polled) {
        call.state.polled = false;
        call.changed = true;
    }
    return result;
}

std::int32_t deduct(Call& call, std::int32_t amount, const std::uint8_t* txnInfo65) {
    // A negative amount is refused before the card is looked up, so it changes no state.
    if (amount < 0) return kInvalidParameter;
    const auto card = polledCard(call);
    if (!card) return rc::kNoCard;
    // Too little value leaves the value and the history unchanged.
    if (card->state.value < amount) return rc::kNoFund;
    card->state.value -= amount;
    recordPayment(call, *card, -amount, receiptDigits(txnInfo65, 0), "DEDUCT");
    return card->state.value;
}

std::int32_t addValue(Call& call, std::int32_t amount, std::uint8_t type, const std::uint8_t* txnInfo33) {
    if (amount < 0) return kInvalidParameter;
    const auto card = polledCard(call);
    if (!card) return rc::kNoCard;
    // The sum is taken in 64 bits so that it cannot overflow before the comparison. With value
    // 900, limit 1000 and amount 150, the sum is 1050 and the call is refused.
    if (static_cast<std::int64_t>(card->state.value) + amount > card->setup.limit) return rc::kExceedLimit;
    card->state.value += amount;
    // The add-value receipt starts at byte 1 of its block, the deduct receipt at byte 0; the kind
    // carries the type, for example "ADDVALUE:1".
    recordPayment(call, *card, amount, receiptDigits(txnInfo33, 1), "ADDVALUE:" + std::to_string(type));
    return card->state.value;
}

}  // namespace zan_pos::sim

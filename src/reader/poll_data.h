#pragma once

// Decoding of the poll data the reader leaves in its 512-byte buffer into
// the card fields. Poll data comes from outside: any text, however long or
// malformed, is decoded without reading past it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/dov_abi.h"

namespace zan_pos {

// The card fields a poll fills.
struct CardFields {
    std::string CardNo;
    std::int32_t CardAVDetail = 0;
    std::int32_t CardAVMach = 0;
    std::int16_t CardClass = 0;
    std::int16_t CardLang = 0;
    std::int16_t CardAvalFund = 0;
    std::string CardManufactureID;
    std::string TxnHist;  // JSON of the card's recent transactions

    bool operator==(const CardFields&) const = default;
};

enum class PollDecode {
    Ignored,  // the field count does not suit the sub-command: nothing changed
    Decoded,  // the fields the layout carries were set
    Failed,   // a number or a transaction record was bad: TxnHist emptied,
              // fields set before the fault keep their new values
};

// The poll data in a reader buffer: the text before its first NUL, and at
// most the whole buffer when the reader left no NUL at all.
std::string pollDataText(const char* buffer, std::size_t size = dov::kPollDataSize);

// Decodes `pollData` for poll sub-command `subCommand` into `card`:
//   0: card number, card details
//   1: card number, card details, manufacture identifier
//   2: the same, then records of five fields (SPID, amount, time, machine,
//      service information) that become TxnHist
// Card details are five "-"-separated numbers: CardAVDetail, CardAVMach,
// CardClass, CardLang, CardAvalFund.
PollDecode decodePollData(std::int16_t subCommand, std::string_view pollData, CardFields& card);

}  // namespace zan_pos

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zan_pos::sim {

// One entry of the card's transaction log, the five fields of a poll data
// record: service provider, amount, time, machine, service information.
struct TxnRecord {
    std::string spid;
    std::string amount;
    std::string time;
    std::string machine;
    std::string serviceInfo;

    bool operator==(const TxnRecord&) const = default;
};

// The card keeps its ten latest transactions, newest first.
inline constexpr std::size_t kHistoryCapacity = 10;
inline constexpr std::size_t kTxnRecordFields = 5;

// "spid,amount,time,machine,info,spid,..." and back. Parsing gives nothing
// when the field count is not a multiple of five or a field is not a
// single-line text.
std::string joinRecords(const std::vector<TxnRecord>& records);
std::optional<std::vector<TxnRecord>> splitRecords(std::string_view text);

// What is printed on the card and does not change while it is used.
struct Card {
    std::string number;
    std::string details;  // "a-b-c-d-e"
    std::string manufactureId;
};

// What the card holds when the reader starts afresh, and what it may hold.
struct CardSetup {
    Card card;
    std::int32_t value = 0;
    std::int32_t limit = 0;
    std::vector<TxnRecord> history;
};

// Cards are counted from 1, in the order of their scenario sections; 0
// stands for "no card on the reader".
inline constexpr std::int32_t kEmptyReader = 0;

}  // namespace zan_pos::sim

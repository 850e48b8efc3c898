#include "reader/transaction_block.h"

#include "frame/automation_error.h"
#include "central/mdl_central.h"
#include "frame/text.h"

namespace zan_pos {

namespace {

constexpr std::size_t kPackedCharacters = 4;
constexpr std::size_t kPair = 2;

std::string_view lastCharacters(std::string_view text, std::size_t n) {
    return text.size() <= n ? text : text.substr(text.size() - n);
}

// The pairs of the receipt's last four characters, "56" and "78" for
// "R0005678". A shorter receipt gives what it has, as a right-aligned cut
// does ("123" -> "12", "23").
struct Pairs {
    std::string_view first;
    std::string_view last;
};

Pairs pairsOf(std::string_view receiptNo) {
    const std::string_view tail = lastCharacters(receiptNo, kPackedCharacters);
    return {tail.substr(0, kPair), lastCharacters(receiptNo, kPair)};
}

// The last pair read as a decimal number, as a byte.
std::uint8_t decimalByte(std::string_view pair) {
    const std::string_view digits = trimBlanks(pair);
    if (digits.empty()) err::raise(err::kTypeMismatch, pair);
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') err::raise(err::kTypeMismatch, pair);
        value = value * 10 + (c - '0');
    }
    if (value > 255) err::raise(err::kOverflow, pair);
    return static_cast<std::uint8_t>(value);
}

}  // namespace

DeductBlock deductBlock(std::string_view receiptNo) {
    const Pairs pairs = pairsOf(receiptNo);
    DeductBlock block{};
    block[0] = mtdHexToByte(pairs.first);
    block[1] = mtdHexToByte(pairs.last);
    block[5] = block[0];
    block[6] = decimalByte(pairs.last);
    return block;
}

AddValueBlock addValueBlock(std::string_view receiptNo) {
    const Pairs pairs = pairsOf(receiptNo);
    AddValueBlock block{};
    block[1] = mtdHexToByte(pairs.first);
    block[2] = mtdHexToByte(pairs.last);
    return block;
}

}  // namespace zan_pos

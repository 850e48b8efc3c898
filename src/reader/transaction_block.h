#pragma once

// The transaction information blocks handed to the reader with a payment:
// the receipt number's last four characters packed into fixed places. Built
// once per payment and passed unchanged to every attempt.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/os/dov_abi.h"

namespace zan_pos {

using DeductBlock = std::array<std::uint8_t, dov::kDeductInfoSize>;
using AddValueBlock = std::array<std::uint8_t, dov::kAddValueInfoSize>;

// Bytes 0 and 5: the first pair of the last four characters as hex digits;
// byte 1: the last pair as hex digits; byte 6: the last pair as a decimal
// number. Raises an automation error when a pair does not convert (a byte
// outside 0-255, a last pair that is not a decimal number, fewer than two
// characters).
DeductBlock deductBlock(std::string_view receiptNo);

// Bytes 1 and 2: the two pairs of the last four characters as hex digits.
AddValueBlock addValueBlock(std::string_view receiptNo);

}  // namespace zan_pos

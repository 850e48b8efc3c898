#pragma once

#include <cstdint>

namespace zan_pos::json {

// The double nearest to digits x 10^exponent (round half to even), computed
// exactly from the 64-bit significand for the exponents of everyday numbers
// (|exponent| <= 22). False when the value lies outside that fast range; the
// caller then converts the text the general way.
bool decimalToDouble(std::uint64_t digits, int exponent, double& out) noexcept;

}  // namespace zan_pos::json

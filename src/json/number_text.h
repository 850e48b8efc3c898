#pragma once

#include <cstddef>
#include <cstdint>

namespace zan_pos::json {

// Longest text either writer below produces, with room to spare.
inline constexpr std::size_t kNumberTextMax = 32;

// The default text form of a double, byte for byte the text formatDouble
// gives (15 significant digits, "." separator, upper-case exponent), made
// from the shortest round-trip digits in the common case instead of a
// formatted print.
std::size_t writeDouble(double value, char* out);

std::size_t writeInteger(std::int32_t value, char* out);

}  // namespace zan_pos::json

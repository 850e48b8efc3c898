#pragma once

#include <cstdint>

namespace zan_pos::platform {

// The simple case folding of one Unicode code point (one code point to one,
// as comparisons without regard to case use it: "É" and "é" both fold to
// "é", the Kelvin sign to "k"); a value that is not a code point comes back
// unchanged.
std::uint32_t foldCase(std::uint32_t codePoint) noexcept;

}  // namespace zan_pos::platform

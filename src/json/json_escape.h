#pragma once

// The two escapers. Encode writes text values of a document: it escapes the
// slash and code 127 and leaves the apostrophe and curly braces alone.
// toUnicode writes the values of record lists: it escapes the apostrophe
// (as \', which the parser reads back) and the curly braces, and leaves the
// slash and code 127 alone. Both write every UTF-16 code unit from U+0080 up
// as \uXXXX with upper-case digits.

#include <cstddef>
#include <string>
#include <string_view>

#include "json/out_buffer.h"

namespace zan_pos::json {

void appendEncoded(OutBuffer& out, std::string_view text);

// For writers that hold their own output cursor: the input is cut into
// segments (at character boundaries), each needing at most
// kMaxEscapeGrowth output bytes per input byte.
inline constexpr std::size_t kMaxEscapeGrowth = 6;
const unsigned char* segmentEnd(const unsigned char* p, const unsigned char* end);
void appendUnicodeEscaped(OutBuffer& out, std::string_view text);

std::string encode(std::string_view text);
std::string unicodeEscape(std::string_view text);

}  // namespace zan_pos::json

#pragma once

// Text crosses the interface as UTF-8, but the JSON escapes and the string
// builder's lengths and indexes are defined on UTF-16 code units. These
// helpers convert at exactly those points.
//
// Lone surrogates (from a \uD800 escape without its partner) are kept as
// their 3-byte encodings so that they survive a round trip through the
// document and are written back as the same escape.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zan_pos::json {

// Number of UTF-16 code units the UTF-8 text stands for. A 4-byte sequence
// counts two; every other lead or stray byte counts one.
inline std::size_t utf16Length(const char* data, std::size_t size) noexcept {
    std::size_t units = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    // Eight ASCII bytes at a time: the usual content.
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) break;
        units += 8;
    }
    for (; i < size; ++i) {
        const unsigned char b = p[i];
        units += static_cast<std::size_t>((b & 0xC0) != 0x80) + static_cast<std::size_t>(b >= 0xF0);
    }
    return units;
}
inline std::size_t utf16Length(std::string_view s) noexcept { return utf16Length(s.data(), s.size()); }

// One decoded character: its code point and how many bytes it took. Invalid
// bytes decode one at a time as U+FFFD.
struct DecodedChar {
    std::uint32_t codePoint;
    std::uint32_t byteCount;
};
DecodedChar decodeUtf8(const unsigned char* p, const unsigned char* end) noexcept;

inline constexpr std::uint32_t kReplacementChar = 0xFFFD;

// Writes one UTF-16 code unit as UTF-8 at `out`, the end of the text that
// starts at `begin`, and returns the new end: at most 3 bytes, never more
// than the six of its escape. A low surrogate directly after a lone high
// surrogate joins it into one 4-byte character in place of its 3.
char* writeCodeUnit(const char* begin, char* out, std::uint16_t unit) noexcept;

// Byte offset of UTF-16 position `unitIndex` in the text; npos when the
// position lies past the end or splits a surrogate pair.
std::size_t byteOffsetOfUnit(std::string_view s, std::size_t unitIndex) noexcept;

}  // namespace zan_pos::json

/*
 * Converts between UTF-8 bytes and UTF-16 code units one step at a time. decodeUtf8 reads one
 * character, writeCodeUnit emits one unit and joins it with a high surrogate already written, and
 * byteOffsetOfUnit maps a unit index back to a byte offset with the same counting as utf16Length.
 */
#include "json/utf16_text.h"

namespace zan_pos::json {

DecodedChar decodeUtf8(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) return {b0, 1};
    // Continuation checks stop at end, so a truncated sequence falls through to U+FFFD; starting
    // 2-byte leads at 0xC2 excludes overlong forms. E2 82 AC decodes to U+20AC over 3 bytes.
    auto continuation = [&](std::size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 < 0xE0 && continuation(1)) return {((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu), 2};
    if (b0 >= 0xE0 && b0 < 0xF0 && continuation(1) && continuation(2)) {
        const std::uint32_t cp = ((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (cp >= 0x800) return {cp, 3};  // surrogates included on purpose: see the header
    }
    if (b0 >= 0xF0 && b0 < 0xF5 && continuation(1) && continuation(2) && continuation(3)) {
        const std::uint32_t cp =
            ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        // Rejects overlong 4-byte forms and anything above U+10FFFF, such as F4 90 80 80.
        if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
    }
    return {kReplacementChar, 1};
}

char* writeCodeUnit(const char* begin, char* out, std::uint16_t unit) noexcept {
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (unit < 0x80) {
        *o++ = static_cast<unsigned char>(unit);
    } else if (unit < 0x800) {
        *o++ = static_cast<unsigned char>(0xC0 | (unit >> 6));
        *o++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    } else {
        // ED followed by A0 to AF is a high surrogate written earlier. For example, ED A0 BD
        // (U+D83D) then unit 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, rewritten as
        // F0 9F 98 80 over those three bytes plus one.
        if (unit >= 0xDC00 && unit <= 0xDFFF && out - begin >= 3 && o[-3] == 0xED && (o[-2] & 0xF0) == 0xA0) {
            // The previous character is a lone high surrogate: join the pair.
            const std::uint32_t high = 0xD000u | ((o[-2] & 0x3Fu) << 6) | (o[-1] & 0x3Fu);
            const std::uint32_t cp = 0x10000u + ((high - 0xD800u) << 10) + (unit - 0xDC00u);
            o -= 3;
            *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            return reinterpret_cast<char*>(o);
        }
        *o++ = static_cast<unsigned char>(0xE0 | (unit >> 12));
        *o++ = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    }
    return reinterpret_cast<char*>(o);
}

std::size_t byteOffsetOfUnit(std::string_view s, std::size_t unitIndex) noexcept {
    // Counts exactly as utf16Length does, so that a length and an index
    // always agree, even on text that is not valid UTF-8.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t units = 0;
    for (std::size_t offset = 0; offset < s.size(); ++offset) {
        const unsigned char b = p[offset];
        if ((b & 0xC0) == 0x80) continue;  // continuation bytes belong to the character before
        if (units == unitIndex) return offset;
        // Lead bytes from F0 count two units. In "a", a 4-byte character and "b", index 2 falls
        // inside the pair and yields npos, while index 3 gives offset 5.
        units += 1 + static_cast<std::size_t>(b >= 0xF0);
        if (units > unitIndex) return std::string_view::npos;  // inside a surrogate pair
    }
    // An index equal to the full length maps to the end: 6 in that example.
    return units == unitIndex ? s.size() : std::string_view::npos;
}

}  // namespace zan_pos::json

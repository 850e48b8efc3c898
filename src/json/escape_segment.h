#pragma once

// The escapers' inner loop, shared by the escape functions and the document
// writer (which inlines it into its own output loop).

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/simd_path.h"
#include "json/utf16_text.h"

namespace zan_pos::json::detail {

enum class Escaper { Encode, Unicode };

// For each byte: 0 = written as it is, 1 = "\u" escape, otherwise the letter
// written after a backslash.
struct EscapeTable {
    char action[256] = {};
    constexpr explicit EscapeTable(Escaper which) {
        for (int c = 0; c < 256; ++c) action[c] = (c < 32 || c >= 128) ? 1 : 0;
        action[8] = 'b';
        action[9] = 't';
        action[10] = 'n';
        action[12] = 'f';
        action[13] = 'r';
        action[int{'"'}] = '"';
        action[int{'\\'}] = '\\';
        if (which == Escaper::Encode) {
            action[int{'/'}] = '/';
            action[127] = 1;
        } else {
            action[int{'\''}] = '\'';
            action[int{'{'}] = 1;
            action[int{'}'}] = 1;
        }
    }
};
inline constexpr EscapeTable kEncode(Escaper::Encode);
inline constexpr EscapeTable kUnicode(Escaper::Unicode);

// Each byte as two upper-case hexadecimal digits.
struct HexPairs {
    char text[512] = {};
    constexpr HexPairs() {
        constexpr char digits[] = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            text[2 * i] = digits[i >> 4];
            text[2 * i + 1] = digits[i & 15];
        }
    }
};
inline constexpr HexPairs kHexPairs;

inline void writeUnit(char* o, std::uint32_t unit) {
    o[0] = '\\';
    o[1] = 'u';
    std::memcpy(o + 2, kHexPairs.text + 2 * ((unit >> 8) & 0xFF), 2);
    std::memcpy(o + 4, kHexPairs.text + 2 * (unit & 0xFF), 2);
}

// Copies n bytes; short copies (the usual name or word) without a call,
// through overlapping loads that stay within [s, s + n).
inline void copyBytes(char* o, const void* source, std::size_t n) {
    const auto* s = static_cast<const char*>(source);
    if (n >= 8 && n <= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(o, &a, 8);
        std::memcpy(o + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(o, &a, 4);
        std::memcpy(o + n - 4, &b, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) o[i] = s[i];
    } else {
        std::memcpy(o, s, n);
    }
}

// Length of the leading run of bytes that need no escape.
template <Escaper W, SimdPath P>
inline std::size_t plainRun(const unsigned char* p, std::size_t n) {
    const EscapeTable& table = W == Escaper::Encode ? kEncode : kUnicode;
    std::size_t i = 0;
#if defined(__SSE2__)
    if constexpr (P == SimdPath::Sse2) {
        // Bytes below 32 and from 128 up are both "less than 32" as signed bytes.
        const __m128i space = _mm_set1_epi8(32);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i a = _mm_set1_epi8(W == Escaper::Encode ? '/' : '\'');
        const __m128i b = _mm_set1_epi8(W == Escaper::Encode ? 127 : '{');
        const __m128i c = _mm_set1_epi8(W == Escaper::Encode ? 127 : '}');
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i hits = _mm_cmplt_epi8(v, space);
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, quote));
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, backslash));
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, a));
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, b));
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, c));
            if (const int mask = _mm_movemask_epi8(hits)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
#endif
    while (i < n && table.action[p[i]] == 0) ++i;
    return i;
}

// Escapes [p, end) into o, which has room for kMaxEscapeGrowth bytes per
// input byte; returns the end of the output.
template <Escaper W, SimdPath P>
inline char* escapeSegment(char* o, const unsigned char* p, const unsigned char* end) {
    const EscapeTable& table = W == Escaper::Encode ? kEncode : kUnicode;
    while (p < end) {
        const std::size_t run = plainRun<W, P>(p, static_cast<std::size_t>(end - p));
        copyBytes(o, p, run);
        o += run;
        p += run;
        if (p >= end) break;
        const char action = table.action[*p];
        if (action > 1) {
            o[0] = '\\';
            o[1] = action;
            o += 2;
            ++p;
            continue;
        }
        // "\u" escapes, staying here while the text stays outside ASCII
        // (a run of CJK characters, say).
        do {
            const unsigned char c = *p;
            std::uint32_t codePoint = c;
            std::uint32_t bytes = 1;
            if (c >= 0xE0 && c < 0xF0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
                codePoint = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
                bytes = 3;
                if (codePoint < 0x800) {
                    codePoint = kReplacementChar;  // overlong: the lead byte alone is replaced
                    bytes = 1;
                }
            } else if (c >= 0x80) {
                const DecodedChar d = decodeUtf8(p, end);
                codePoint = d.codePoint;
                bytes = d.byteCount;
            }
            if (codePoint >= 0x10000) {
                const std::uint32_t v = codePoint - 0x10000;
                writeUnit(o, 0xD800 + (v >> 10));
                writeUnit(o + 6, 0xDC00 + (v & 0x3FF));
                o += 12;
            } else {
                writeUnit(o, codePoint);
                o += 6;
            }
            p += bytes;
        } while (p < end && *p >= 0x80);
    }
    return o;
}

}  // namespace zan_pos::json::detail

#include "json/json_escape.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/utf16_text.h"

namespace zan_pos::json {

namespace {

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
        action['"'] = '"';
        action['\\'] = '\\';
        if (which == Escaper::Encode) {
            action['/'] = '/';
            action[127] = 1;
        } else {
            action['\''] = '\'';
            action['{'] = 1;
            action['}'] = 1;
        }
    }
};
constexpr EscapeTable kEncode(Escaper::Encode);
constexpr EscapeTable kUnicode(Escaper::Unicode);

constexpr char kHex[] = "0123456789ABCDEF";

// Bytes of input handled per capacity check.
constexpr std::size_t kSegment = 4096;

inline void writeUnit(char* o, std::uint32_t unit) {
    o[0] = '\\';
    o[1] = 'u';
    o[2] = kHex[(unit >> 12) & 0xF];
    o[3] = kHex[(unit >> 8) & 0xF];
    o[4] = kHex[(unit >> 4) & 0xF];
    o[5] = kHex[unit & 0xF];
}

// Length of the leading run of bytes that need no escape.
template <Escaper W>
inline std::size_t plainRun(const unsigned char* p, std::size_t n) {
    const EscapeTable& table = W == Escaper::Encode ? kEncode : kUnicode;
    std::size_t i = 0;
#if defined(__SSE2__)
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
#endif
    while (i < n && table.action[p[i]] == 0) ++i;
    return i;
}

// Escapes [p, end) into o, which has room for kMaxEscapeGrowth bytes per
// input byte; returns the end of the output.
template <Escaper W>
char* escapeSegment(char* o, const unsigned char* p, const unsigned char* end) {
    const EscapeTable& table = W == Escaper::Encode ? kEncode : kUnicode;
    while (p < end) {
        const std::size_t run = plainRun<W>(p, static_cast<std::size_t>(end - p));
        std::memcpy(o, p, run);
        o += run;
        p += run;
        if (p >= end) break;
        const unsigned char c = *p;
        const char action = table.action[c];
        if (action > 1) {
            o[0] = '\\';
            o[1] = action;
            o += 2;
            ++p;
            continue;
        }
        std::uint32_t codePoint = c;
        std::uint32_t bytes = 1;
        if (c >= 0xE0 && c < 0xF0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            // The usual non-ASCII character (CJK among them): three bytes.
            codePoint = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            bytes = codePoint >= 0x800 ? 3 : 1;
            if (bytes == 1) codePoint = kReplacementChar;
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
    }
    return o;
}

template <Escaper W>
void appendEscaped(OutBuffer& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const auto* cut = segmentEnd(p, end);
        const std::size_t room = kMaxEscapeGrowth * static_cast<std::size_t>(cut - p);
        char* o = out.reserve(room);
        out.commit(static_cast<std::size_t>(escapeSegment<W>(o, p, cut) - o));
        p = cut;
    }
}

}  // namespace

const unsigned char* segmentEnd(const unsigned char* p, const unsigned char* end) {
    if (static_cast<std::size_t>(end - p) <= kSegment) return end;
    const unsigned char* cut = p + kSegment;
    while (cut < end && (*cut & 0xC0) == 0x80) ++cut;  // never inside a character
    return cut;
}

char* encodeSegment(char* out, const unsigned char* p, const unsigned char* end) {
    return escapeSegment<Escaper::Encode>(out, p, end);
}

void appendEncoded(OutBuffer& out, std::string_view text) { appendEscaped<Escaper::Encode>(out, text); }
void appendUnicodeEscaped(OutBuffer& out, std::string_view text) { appendEscaped<Escaper::Unicode>(out, text); }

std::string encode(std::string_view text) {
    OutBuffer out(text.size() + 16);
    appendEncoded(out, text);
    return out.take();
}

std::string unicodeEscape(std::string_view text) {
    OutBuffer out(text.size() + 16);
    appendUnicodeEscaped(out, text);
    return out.take();
}

}  // namespace zan_pos::json

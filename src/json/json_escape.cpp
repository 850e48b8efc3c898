/*
 * Escapes text into an OutBuffer one segment at a time. appendEscaped picks the SSE2 or portable
 * path on each call. For each segment, appendEscapedOn reserves the worst-case room, lets
 * escapeSegment write into it, then commits only the bytes actually written.
 */
#include "json/json_escape.h"

#include <cstdint>
#include <cstring>

#include "json/escape_segment.h"

namespace zan_pos::json {

namespace {

using detail::Escaper;

// Bytes of input handled per capacity check.
constexpr std::size_t kSegment = 4096;

template <Escaper W, SimdPath P>
void appendEscapedOn(OutBuffer& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const auto* cut = segmentEnd(p, end);
        const std::size_t room = kMaxEscapeGrowth * static_cast<std::size_t>(cut - p);
        char* o = out.reserve(room);
        out.commit(static_cast<std::size_t>(detail::escapeSegment<W, P>(o, p, cut) - o));
        p = cut;
    }
}

template <Escaper W>
void appendEscaped(OutBuffer& out, std::string_view text) {
    if (simdPath() == SimdPath::Sse2) appendEscapedOn<W, SimdPath::Sse2>(out, text);
    else appendEscapedOn<W, SimdPath::Portable>(out, text);
}

}  // namespace

const unsigned char* segmentEnd(const unsigned char* p, const unsigned char* end) {
    if (static_cast<std::size_t>(end - p) <= kSegment) return end;
    const unsigned char* cut = p + kSegment;
    while (cut < end && (*cut & 0xC0) == 0x80) ++cut;  // never inside a character
    return cut;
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

#include "json/json_parser.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/decimal_to_double.h"
#include "json/simd_path.h"
#include "json/utf16_text.h"

namespace zan_pos::json {

namespace {

// Readable bytes after the last string copied out of the text: a name's
// digest reads eight bytes from its start whatever its length.
constexpr std::size_t kPadding = 64;
// The widest load of the block scanners.
constexpr std::ptrdiff_t kBlock = 16;
// Positions are 32-bit in the published interface; lengths stay below that.
constexpr std::size_t kMaxText = 0x7FFFFFFF;
// Up to this many members a linear scan finds a repeated name fastest;
// larger objects get a hash index, built the moment they reach it.
constexpr std::size_t kLinearScanLimit = 32;

enum SkipClass : std::uint8_t { kSignificant, kBlank, kLineEnd, kSlash, kStar };

struct Tables {
    SkipClass skip[256] = {};
    bool numberChar[256] = {};
    bool keyStop[256] = {};  // ends the plain run of a quoted name
    signed char hex[256] = {};  // value of a hexadecimal digit, -1 for any other byte
    constexpr Tables() {
        for (int c = 0; c < 256; ++c)
            hex[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                     : -1);
        skip[static_cast<unsigned char>('\t')] = kBlank;
        skip[static_cast<unsigned char>(' ')] = kBlank;
        skip[static_cast<unsigned char>('(')] = kBlank;
        skip[static_cast<unsigned char>(')')] = kBlank;
        skip[static_cast<unsigned char>('\r')] = kLineEnd;
        skip[static_cast<unsigned char>('\n')] = kLineEnd;
        skip[static_cast<unsigned char>('/')] = kSlash;
        skip[static_cast<unsigned char>('*')] = kStar;
        for (const char c : std::string_view("+-0123456789.eE")) numberChar[static_cast<unsigned char>(c)] = true;
        for (const char c : std::string_view("\"' \t\r\n")) keyStop[static_cast<unsigned char>(c)] = true;
    }
};
constexpr Tables kTables;

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

inline bool isBlankInName(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

// Working storage reused by every parse on the thread: members and elements
// wait here until their container closes and moves them into the arena.
struct Scratch {
    std::vector<Member> members;
    std::vector<Node> elements;
    // One per nesting level, all made up front: an object holds a pointer
    // to its level's index while deeper objects are parsed.
    std::vector<std::vector<std::uint32_t>> nameIndexes =
        std::vector<std::vector<std::uint32_t>>(kMaxDepth + 2);
    std::string name;
};

// P picks the scanning code; the rules are the same on every path.
template <SimdPath P>
class Parser {
public:
    // The text is read where it lies; the strings and names that need no
    // decoding are copied out as they are scanned, into one buffer that the
    // text's size bounds. No byte beyond the text is read.
    Parser(Document& doc, Scratch& scratch, std::string_view text) : doc_(doc), scratch_(scratch) {
        if (text.size() > kMaxText) throw std::length_error("JSON text too long");
        doc_.arena().reserveHint(text.size() + kPadding);
        char* strings = static_cast<char*>(doc_.arena().allocate(text.size() + kPadding));
        std::memset(strings + text.size(), 0, kPadding);
        strings_ = strings;
        stringsBegin_ = strings;
        stringsEnd_ = strings + text.size() + kPadding;
        p_ = text.data();
        end_ = text.data() + text.size();
        doc_.arena().reserveHint(text.size() / 2);
    }

    bool parseRoot() {
        skipChar();
        if (p_ >= end_) return false;
        if (*p_ == '{') {
            doc_.root() = parseObject(1);
            return true;
        }
        if (*p_ == '[') {
            doc_.root() = parseArray(1);
            return true;
        }
        return false;
    }

private:
    // Blank space, parentheses and comments. A "//" comment ends at the line
    // end, a "/*" comment at the next "*/"; a lone slash or star is skipped.
    void skipChar() {
        if (p_ < end_ && kTables.skip[uc(*p_)] == kSignificant) return;
#if defined(__SSE2__)
        if constexpr (P == SimdPath::Sse2) {
            // Indentation, a line end and up to 32 spaces: one step without
            // a loop whose length changes from line to line. Whatever
            // follows the spaces takes the full rules below.
            if (end_ - p_ > 2 * kBlock + 1 && *p_ == '\n') {
                const __m128i space = _mm_set1_epi8(' ');
                const auto spaces =
                    static_cast<std::uint32_t>(_mm_movemask_epi8(
                        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + 1)), space))) |
                    (static_cast<std::uint32_t>(_mm_movemask_epi8(
                         _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + 1 + kBlock)), space)))
                     << 16);
                p_ += 1 + __builtin_ctzll(~std::uint64_t{spaces});
                if (kTables.skip[uc(*p_)] == kSignificant) return;
            }
        }
#endif
        // The single space after a colon or comma, the commonest blank run
        // of all.
        if (p_ < end_ && *p_ == ' ' && (end_ - p_ == 1 || kTables.skip[uc(p_[1])] == kSignificant)) {
            ++p_;
            return;
        }
        skipBlankRun();
        if (p_ >= end_ || kTables.skip[uc(*p_)] == kSignificant) return;
        // Comments or parentheses: the full rules.
        bool commentStart = false, inComment = false, longComment = false;
        for (; p_ < end_; ++p_) {
            const char c = *p_;
            if (longComment) {
                if (c == '*') {
                    commentStart = true;
                } else if (c == '/' && commentStart) {
                    longComment = inComment = commentStart = false;
                } else {
                    commentStart = false;
                }
                continue;
            }
            if (inComment) {
                if (c == '\r' || c == '\n') inComment = commentStart = false;
                continue;
            }
            switch (kTables.skip[uc(c)]) {
                case kSignificant: return;
                case kBlank: break;
                case kLineEnd: commentStart = false; break;
                case kSlash:
                    if (commentStart) {
                        commentStart = false;
                        inComment = true;
                    } else {
                        commentStart = true;
                    }
                    break;
                case kStar:
                    if (commentStart) {
                        commentStart = false;
                        inComment = longComment = true;
                    } else {
                        commentStart = true;
                    }
                    break;
            }
        }
    }

    // Spaces, tabs and line ends, 16 at a time: the indentation of
    // pretty-printed text. Outside a comment they change no state.
    void skipBlankRun() {
#if defined(__SSE2__)
        if constexpr (P == SimdPath::Sse2) {
            const __m128i space = _mm_set1_epi8(' ');
            const __m128i tab = _mm_set1_epi8('\t');
            const __m128i lf = _mm_set1_epi8('\n');
            const __m128i cr = _mm_set1_epi8('\r');
            while (end_ - p_ >= kBlock) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
                const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                                                   _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
                const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(blank)) ^ 0xFFFFu;
                if (mask) {
                    p_ += __builtin_ctz(mask);
                    return;
                }
                p_ += kBlock;
            }
        }
#endif
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // The scalar readers start at the value's first character: their
    // callers have skipped what comes before it.
    // Every reader returns its node by value, built in registers: a node
    // assembled field by field in memory and then copied whole would stall
    // on the copy. A failure sets failed_; the enclosing container stops.
    Node parseValue(int depth) {
        skipChar();
        if (p_ >= end_) return Node{};  // a number running into the end of the text: unset
        switch (*p_) {
            case '{':
                if (depth >= kMaxDepth) return fail();
                return parseObject(depth + 1);
            case '[':
                if (depth >= kMaxDepth) return fail();
                // An empty array, a frequent member value: its body as the
                // array reader would leave it, without the call.
                if (end_ - p_ >= 2 && p_[1] == ']') {
                    p_ += 2;
                    return arrayNode(finishArray(scratch_.elements.size()));
                }
                return parseArray(depth + 1);
            case '"':
            case '\'': return parseString();
            case 't':
            case 'f': return parseBoolean();
            case 'n': return parseNull();
            default: return parseNumber();
        }
    }

    Node fail() {
        failed_ = true;
        return Node{};
    }

    // Clears and reports a failure of the value just read.
    bool takeFailure() {
        const bool failed = failed_;
        failed_ = false;
        return failed;
    }

    Node parseObject(int depth) {
        skipChar();
        if (p_ >= end_ || *p_ != '{') return objectNode(finishObject(scratch_.members.size()));
        ++p_;
        std::vector<Member>& members = scratch_.members;
        const std::size_t mark = members.size();
        NameIndex index;
        std::uint64_t seen = 0;
        for (;;) {
            skipChar();
            if (p_ < end_ && *p_ == '}') {
                ++p_;
                break;
            }
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                skipChar();
            }
            const std::string_view name = parseKey();
            // Strings, the commonest member values, straight to their reader.
            skipChar();
            const Node value = (p_ < end_ && *p_ == '"') ? parseString() : parseValue(depth);
            if (takeFailure()) break;
            // Length and fingerprint travel together as one 64-bit key, in
            // registers and in single stores, never pieced together again.
            const std::uint64_t key = packKey(static_cast<std::uint32_t>(name.size()), fingerprintOf(name));
            if (isRepeatedName(mark, key, name, index, seen, depth)) break;
            Member& added = members.emplace_back();
            added.name = name.data();
            std::memcpy(&added.nameLength, &key, sizeof key);
            copyRecentWords(&added.value, &value, sizeof value);  // stored a word at a time when it was read
            if (index.table) index.insert(members, mark, members.size() - 1 - mark);
        }
        return objectNode(finishObject(mark));
    }

    Node parseArray(int depth) {
        skipChar();
        if (p_ >= end_ || *p_ != '[') return arrayNode(finishArray(scratch_.elements.size()));
        ++p_;
        const std::size_t mark = scratch_.elements.size();
        for (;;) {
            skipChar();
            if (p_ < end_ && *p_ == ']') {
                ++p_;
                break;
            }
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                skipChar();
            }
            const char* before = p_;
            // Numbers straight to their reader: arrays of coordinates, say.
            const char c = p_ < end_ ? *p_ : '\0';
            if (startsNumber(c)) {
                // The numbers that follow after a bare comma, and a bare
                // closing bracket, are taken here: the general steps between
                // them would find nothing to skip.
                bool done = false;
                for (;;) {
                    const char* start = p_;
                    const Node value = parseNumber();
                    // A value that consumed nothing (the end of an open
                    // array, an invalid literal) would repeat for ever: the
                    // array ends there.
                    if (takeFailure() || p_ == start) {
                        done = true;
                        break;
                    }
                    scratch_.elements.push_back(value);
                    if (end_ - p_ < 2) break;
                    if (p_[0] == ',' && startsNumber(p_[1])) {
                        ++p_;
                        continue;
                    }
                    if (p_[0] == ']') {
                        ++p_;
                        done = true;
                    }
                    break;
                }
                if (done) break;
                continue;
            }
            // Arrays of arrays (coordinate pairs, rows) skip the general
            // dispatch as well.
#if defined(__SSE2__)
            if constexpr (P == SimdPath::Sse2) {
                Node pair;
                if (c == '[' && depth < kMaxDepth && plainDecimalPair(pair)) {
                    scratch_.elements.push_back(pair);
                    continue;
                }
            }
#endif
            const Node value = (c == '[' && depth < kMaxDepth) ? parseArray(depth + 1) : parseValue(depth);
            if (takeFailure()) break;
            // A value that consumed nothing (the end of an open array, an
            // invalid literal) would repeat for ever: the array ends there.
            if (p_ == before) break;
            scratch_.elements.push_back(value);
        }
        return arrayNode(finishArray(mark));
    }

    static bool startsNumber(char c) { return c == '-' || (c >= '0' && c <= '9'); }

    static Node objectNode(ObjectBody* body) {
        Node n;
        n.kind = Kind::Object;
        n.object = body;
        return n;
    }
    static Node arrayNode(ArrayBody* body) {
        Node n;
        n.kind = Kind::Array;
        n.array = body;
        return n;
    }
    static Node textNode(const char* data, std::size_t size) {
        Node n;
        n.kind = Kind::Text;
        n.length = static_cast<std::uint32_t>(size);
        n.text = data;
        return n;
    }
    static Node doubleNode(double value) {
        Node n;
        n.kind = Kind::Double;
        n.number = value;
        return n;
    }
    static Node integerNode(std::int32_t value) {
        Node n;
        n.kind = Kind::Integer;
        n.integer = value;
        return n;
    }

    // The member name: quotes are never part of it, blanks are dropped even
    // inside quotes, a colon inside quotes belongs to the name.
    // Called where the blanks before the name are already skipped.
    std::string_view parseKey() {
        if (p_ < end_ && (*p_ == '"' || *p_ == '\'')) {
            const char quote = *p_;
            const char* start = p_ + 1;
            const char* q = copyKey(start, strings_);
            if (q < end_ && *q == quote) {
                const std::string_view name(strings_, static_cast<std::size_t>(q - start));
                strings_ += name.size();
                p_ = q + 1;
                skipChar();
                if (p_ < end_ && *p_ == ':') ++p_;
                return name;
            }
            scratch_.name.assign(start, q);
            p_ = q;
            return parseKeySlow(quote == '"', quote == '\'');
        }
        scratch_.name.clear();
        return parseKeySlow(false, false);
    }

    std::string_view parseKeySlow(bool inDouble, bool inSingle) {
        std::string& name = scratch_.name;
        while (p_ < end_) {
            const char c = *p_;
            if (c == '"' || c == '\'') {
                bool& flag = (c == '"') ? inDouble : inSingle;
                flag = !flag;
                ++p_;
                if (!flag) {
                    skipChar();
                    if (p_ >= end_ || *p_ != ':') break;
                }
                continue;
            }
            if (c == ':') {
                if (!inDouble && !inSingle) {
                    ++p_;
                    break;
                }
                name.push_back(c);
            } else if (!isBlankInName(c)) {
                name.push_back(c);
            }
            ++p_;
        }
        return {doc_.arena().copyText(name.data(), name.size()), name.size()};
    }

    // The scanners below copy what they pass over to `out` as they go (whole
    // blocks, so up to 15 bytes more than that): the string buffer is at
    // least as far from its end as the text is, since every string before
    // took its quotes from the text and left them out of the buffer.

    // First quote (of either kind) or blank at or after p, or end_.
    const char* copyKey(const char* p, char* out) const {
#if defined(__SSE2__)
        if constexpr (P == SimdPath::Sse2) {
            const __m128i dq = _mm_set1_epi8('"');
            const __m128i sq = _mm_set1_epi8('\'');
            const __m128i space = _mm_set1_epi8(' ');
            const __m128i tab = _mm_set1_epi8('\t');
            const __m128i lf = _mm_set1_epi8('\n');
            const __m128i cr = _mm_set1_epi8('\r');
            while (end_ - p >= kBlock) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
                const __m128i hit = _mm_or_si128(
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq)), _mm_cmpeq_epi8(v, space)),
                    _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
                if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
                p += kBlock;
                out += kBlock;
            }
        }
#endif
        while (p < end_ && !kTables.keyStop[uc(*p)]) *out++ = *p++;
        return p;
    }

    // First quote or backslash at or after p (end_ when there is none),
    // copying what it passes over to `out`.
    const char* copyString(const char* p, char quote, char* out) const {
#if defined(__SSE2__)
        if constexpr (P == SimdPath::Sse2) {
            const __m128i q = _mm_set1_epi8(quote);
            const __m128i bs = _mm_set1_epi8('\\');
            while (end_ - p >= kBlock) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
                const int mask =
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, q), _mm_cmpeq_epi8(block, bs)));
                if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
                p += kBlock;
                out += kBlock;
            }
        }
#endif
        while (p < end_ && *p != quote && *p != '\\') *out++ = *p++;
        return p;
    }

    [[gnu::always_inline]] Node parseString() {
        const char quote = *p_;
        ++p_;
        const char* start = p_;
        const char* hit = copyString(start, quote, strings_);
        if (hit >= end_ || *hit == quote) {
            // No escape: the copy made while scanning is the text. An
            // unterminated string keeps what was read.
            p_ = hit < end_ ? hit + 1 : end_;
            const Node n = textNode(strings_, static_cast<std::size_t>(hit - start));
            strings_ += n.length;
            return n;
        }
        // Escapes: decoded into the string buffer behind the copy. None
        // gives more bytes than it takes from the text (a "u" escape with k
        // hexadecimal digits takes at least 2 + k and gives at most k, or 1
        // when k is 0; the second half of a surrogate pair takes 6 and adds
        // 1), so the buffer stays as far from its end as the text is.
        char* const begin = strings_;
        char* o = begin + (hit - start);
        p_ = hit;
        while (p_ < end_) {
            const char c = *p_;
            if (c == quote) {
                ++p_;
                break;
            }
            if (c != '\\') {
                const char* run = copyString(p_, quote, o);
                o += run - p_;
                p_ = run;
                continue;
            }
            ++p_;
            if (p_ >= end_) break;
            switch (const char e = *p_) {
                case '"':
                case '\\':
                case '/':
                case '\'': *o++ = e; ++p_; break;
                case 'b': *o++ = '\b'; ++p_; break;
                case 'f': *o++ = '\f'; ++p_; break;
                case 'n': *o++ = '\n'; ++p_; break;
                case 'r': *o++ = '\r'; ++p_; break;
                case 't': *o++ = '\t'; ++p_; break;
                case 'u': {
                    ++p_;
                    if (end_ - p_ >= 4) {
                        // Four hexadecimal digits, the usual escape: looked
                        // up side by side, and written here unless a low
                        // surrogate may join the character before.
                        const int d0 = kTables.hex[uc(p_[0])], d1 = kTables.hex[uc(p_[1])];
                        const int d2 = kTables.hex[uc(p_[2])], d3 = kTables.hex[uc(p_[3])];
                        if ((d0 | d1 | d2 | d3) >= 0) {
                            const unsigned unit = static_cast<unsigned>((d0 << 12) | (d1 << 8) | (d2 << 4) | d3);
                            if (unit < 0x80) {
                                *o++ = static_cast<char>(unit);
                            } else if (unit < 0x800) {
                                *o++ = static_cast<char>(0xC0 | (unit >> 6));
                                *o++ = static_cast<char>(0x80 | (unit & 0x3F));
                            } else if (unit < 0xDC00 || unit > 0xDFFF) {
                                *o++ = static_cast<char>(0xE0 | (unit >> 12));
                                *o++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                                *o++ = static_cast<char>(0x80 | (unit & 0x3F));
                            } else {
                                o = writeCodeUnit(begin, o, static_cast<std::uint16_t>(unit));
                            }
                            p_ += 4;
                            break;
                        }
                    }
                    // Only the leading hexadecimal digits of the four count.
                    unsigned unit = 0;
                    for (int i = 0; i < 4 && p_ + i < end_; ++i) {
                        const int digit = kTables.hex[uc(p_[i])];
                        if (digit < 0) break;
                        unit = unit * 16 + static_cast<unsigned>(digit);
                    }
                    o = writeCodeUnit(begin, o, static_cast<std::uint16_t>(unit));
                    // Four ASCII characters (the usual escape) are four code
                    // units; anything else is counted character by character.
                    std::uint32_t four = 0x80808080u;
                    if (end_ - p_ >= 4) std::memcpy(&four, p_, 4);
                    if ((four & 0x80808080u) == 0) p_ += 4;
                    else skipCodeUnits(4);
                    break;
                }
                default: break;  // the character after the backslash is read as it is
            }
        }
        const Node n = textNode(begin, static_cast<std::size_t>(o - begin));
        strings_ = o;
        return n;
    }

    // Advances over `count` UTF-16 code units of the text.
    void skipCodeUnits(int count) {
        while (count > 0 && p_ < end_) {
            if (uc(*p_) < 0x80) {
                ++p_;
                --count;
                continue;
            }
            const DecodedChar c = decodeUtf8(reinterpret_cast<const unsigned char*>(p_),
                                             reinterpret_cast<const unsigned char*>(end_));
            p_ += c.byteCount;
            count -= c.byteCount == 4 ? 2 : 1;
        }
    }


    // A number is the run of characters from "+-0123456789.eE"; it is a
    // double when the run holds ".", "e" or "E", a 32-bit integer otherwise.
    // The run is read in one pass that also checks its form and gathers up
    // to 19 significant digits.
    [[gnu::always_inline]] Node parseNumber() {
#if defined(__SSE2__)
        if constexpr (P == SimdPath::Sse2) {
            Node plain;
            if (plainDecimal(plain)) return plain;
        }
#endif
        const char* start = p_;
        const char* p = p_;
        if (p < end_ && (*p == '+' || *p == '-')) ++p;
        const bool negative = p > start && *start == '-';
        DigitRun run;
        readDigits(p, run, false);
        bool isDouble = false;
        bool wellFormed = true;
        if (p < end_ && *p == '.') {
            isDouble = true;
            ++p;
            readDigits(p, run, true);
        }
        wellFormed = run.any;
        if (p < end_ && (*p == 'e' || *p == 'E')) {
            isDouble = true;
            ++p;
            bool negativeExponent = false;
            if (p < end_ && (*p == '+' || *p == '-')) negativeExponent = (*p++ == '-');
            if (p >= end_ || *p < '0' || *p > '9') wellFormed = false;
            int value = 0;
            for (; p < end_ && *p >= '0' && *p <= '9'; ++p)
                if (value < 100000) value = value * 10 + (*p - '0');
            run.exponent += negativeExponent ? -value : value;
        }
        if (p < end_ && kTables.numberChar[uc(*p)]) {
            // More of the run after a complete form: the text is malformed.
            wellFormed = false;
            while (p < end_ && kTables.numberChar[uc(*p)]) ++p;
        }
        p_ = p;
        if (p_ >= end_) return Node{};  // ran into the end of the text: unset
        if (!wellFormed) return fail();
        if (!isDouble) {
            if (run.exact) {
                // All digits gathered: the value is known, only its range is left to check.
                if (run.digits > 2147483647u + std::uint64_t{negative}) return fail();
                return integerNode(static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(run.digits)
                                                                       : static_cast<std::int64_t>(run.digits)));
            }
            std::int32_t value = 0;
            return toInteger(start, p, value) ? integerNode(value) : fail();
        }
        double value = 0;
        if (run.exact && decimalToDouble(run.digits, run.exponent, value))
            return doubleNode(negative ? -value : value);
        return toDouble(start, p, value) ? doubleNode(value) : fail();
    }

#if defined(__SSE2__)
    // The usual double of a document, "-ddd.ddddd" with at most 19 digits
    // and a character after it that no number holds, at `at` with 32 bytes
    // readable. Its extent comes first, from two 16-byte blocks: the position
    // of the next value is then known early, and the digits are gathered
    // while that goes on. False for any other form; the general way then
    // reads it.
    [[gnu::always_inline]] static bool plainDecimalAt(const char* at, double& value, const char*& after) {
        auto digitBits = [](const char* from) {
            const __m128i offsets =
                _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), _mm_set1_epi8('0'));
            return static_cast<std::uint64_t>(static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(9)), offsets))));
        };
        // A bit for each byte that is not a digit; those past the blocks are set.
        const std::uint64_t others = ~(digitBits(at) | (digitBits(at + 16) << 16));
        const int sign = *at == '-';
        // Up to 8 whole digits and 16 after the point, 19 in all: read in
        // at most three pieces of eight, each from its own load. Every byte
        // looked at lies inside the 32 (counts are checked before use).
        const int whole = __builtin_ctzll(others >> sign);
        if (whole == 0 || whole > 8) return false;
        const char* point = at + sign + whole;
        if (*point != '.') return false;
        const int fraction = __builtin_ctzll(others >> (sign + whole + 1));
        if (fraction == 0 || fraction > 16 || whole + fraction > 19) return false;
        after = point + 1 + fraction;
        if (kTables.numberChar[uc(*after)]) return false;  // an exponent, or more of a malformed run
        std::uint64_t digits = digitsValue(at + sign, whole);
        if (fraction <= 8) {
            digits = digits * kPowersOfTenInt[fraction] + digitsValue(point + 1, fraction);
        } else {
            digits = (digits * kPowersOfTenInt[8] + digitsValue(point + 1, 8)) * kPowersOfTenInt[fraction - 8] +
                     digitsValue(point + 9, fraction - 8);
        }
        if (!decimalToDouble(digits, -fraction, value)) return false;
        if (sign) value = -value;
        return true;
    }

    [[gnu::always_inline]] bool plainDecimal(Node& out) {
        double value;
        const char* after;
        if (end_ - p_ < 32 || !plainDecimalAt(p_, value, after)) return false;
        p_ = after;
        out = doubleNode(value);
        return true;
    }

    // "[x,y]" of two plain decimals, the shape of a coordinate pair, built
    // straight into the document; false, having read nothing, for anything
    // else.
    [[gnu::noinline]] bool plainDecimalPair(Node& out) {
        double first, second;
        const char* after;
        if (end_ - p_ < 64 || !plainDecimalAt(p_ + 1, first, after) || *after != ',' ||
            !plainDecimalAt(after + 1, second, after) || *after != ']')
            return false;
        auto* body = static_cast<ArrayBody*>(doc_.arena().allocate(sizeof(ArrayBody) + 2 * sizeof(Node)));
        body->items = reinterpret_cast<Node*>(body + 1);
        body->size = body->capacity = 2;
        body->items[0] = doubleNode(first);
        body->items[1] = doubleNode(second);
        p_ = after + 1;
        out = arrayNode(body);
        return true;
    }

    // The value of the n (1 to 8) digits at s; 8 bytes from s are readable.
    static std::uint64_t digitsValue(const char* s, int n) {
        std::uint64_t chunk;
        std::memcpy(&chunk, s, 8);
        return leadingDigitsValue(chunk, n);
    }
#endif

    static constexpr std::uint64_t kPowersOfTenInt[] = {1,      10,      100,      1000,     10000,
                                                        100000, 1000000, 10000000, 100000000};

    // The value of the first n (1 to 8) digits of a word of text, the first
    // in its lowest byte: moved to the top with "0" in front of them, they
    // make an 8-digit number.
    static std::uint64_t leadingDigitsValue(std::uint64_t chunk, int n) {
        static constexpr std::uint64_t kZeros[] = {0x3030303030303030ull, 0x30303030303030ull, 0x303030303030ull,
                                                   0x3030303030ull,       0x30303030ull,       0x303030ull,
                                                   0x3030ull,             0x30ull,             0};
        return eightDigitValue((chunk << (64 - 8 * n)) | kZeros[n]);
    }

    // The value of eight ASCII digits, the first in the lowest byte.
    static std::uint64_t eightDigitValue(std::uint64_t digits8) {
        digits8 -= 0x3030303030303030ull;
        digits8 = (digits8 * 10) + (digits8 >> 8);
        return (((digits8 & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
                (((digits8 >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
               32;
    }

    struct DigitRun {
        std::uint64_t digits = 0;
        int count = 0;     // digits taken, leading zeros included
        int exponent = 0;  // of the last digit taken
        bool any = false;
        bool exact = true;  // false when digits had to be dropped
    };

    // Digits, up to eight per step without a branch per digit. The last
    // few bytes of the text are loaded with zeros after them: no digits.
    void readDigits(const char*& p, DigitRun& run, bool fraction) const {
        for (;;) {
            std::uint64_t chunk = 0;
            if (end_ - p >= 8) [[likely]]
                std::memcpy(&chunk, p, 8);
            else
                std::memcpy(&chunk, p, static_cast<std::size_t>(end_ - p));
            // A byte is a digit when its high nibble is 3 and adding 6 keeps it so.
            const std::uint64_t nonDigit = ((chunk & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
                                           (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) ^
                                            0x3030303030303030ull);
            const int n = nonDigit ? (__builtin_ctzll(nonDigit) >> 3) : 8;
            if (n == 0) return;
            run.any = true;
            if (run.count + n > 19) {
                // More digits than 64 bits hold exactly: keep the first 19.
                for (int i = 0; i < n; ++i, ++p) {
                    if (run.count < 19) {
                        run.digits = run.digits * 10 + static_cast<unsigned>(*p - '0');
                        ++run.count;
                        run.exponent -= fraction ? 1 : 0;
                    } else {
                        run.exact = false;
                    }
                }
                if (n < 8) return;
                continue;
            }
            run.digits = run.digits * kPowersOfTenInt[n] + leadingDigitsValue(chunk, n);
            run.count += n;
            run.exponent -= fraction ? n : 0;
            p += n;
            if (n < 8) return;
        }
    }

    static bool toInteger(const char* s, const char* e, std::int32_t& out) {
        bool negative = false;
        if (s < e && (*s == '+' || *s == '-')) negative = (*s++ == '-');
        if (s == e) return false;
        std::uint64_t value = 0;
        for (; s < e; ++s) {
            if (*s < '0' || *s > '9') return false;
            value = value * 10 + static_cast<unsigned>(*s - '0');
            if (value > 2147483648ull) return false;
        }
        if (!negative && value > 2147483647ull) return false;
        out = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value));
        return true;
    }

    // The general conversion of a well-formed double: many digits or a far
    // exponent.
    static bool toDouble(const char* s, const char* e, double& value) {
        const char* from = s + (*s == '+');
        const auto result = std::from_chars(from, e, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Too large fails like the platform conversion; too small is 0.
            const std::string copy(from, e);
            value = std::strtod(copy.c_str(), nullptr);
            if (std::isinf(value)) return false;
        } else if (result.ec != std::errc() || result.ptr != e) {
            return false;
        }
        return true;
    }

    // An invalid literal reads as false (null: unset) and leaves the
    // position where it was.
    Node parseBoolean() {
        Node n;
        n.kind = Kind::Boolean;
        n.boolean = false;
        const std::size_t left = static_cast<std::size_t>(end_ - p_);
        if (left >= 4 && std::memcmp(p_, "true", 4) == 0) {
            n.boolean = true;
            p_ += 4;
        } else if (left >= 5 && std::memcmp(p_, "false", 5) == 0) {
            p_ += 5;
        }
        return n;
    }

    Node parseNull() {
        Node n;
        if (end_ - p_ >= 4 && std::memcmp(p_, "null", 4) == 0) {
            n.kind = Kind::Null;
            p_ += 4;
        }
        return n;
    }

    // Open-addressing index over the members of one object, by position,
    // hashed by the names' fingerprints.
    struct NameIndex {
        std::vector<std::uint32_t>* table = nullptr;
        std::size_t mask = 0;

        void insert(const std::vector<Member>& members, std::size_t mark, std::size_t position) {
            std::vector<std::uint32_t>& t = *table;
            const std::size_t count = position + 1;
            if (count * 2 > t.size()) {
                t.assign(t.size() * 2, 0);
                mask = t.size() - 1;
                for (std::size_t i = 0; i < count; ++i) place(members[mark + i].fingerprint, i);
                return;
            }
            place(members[mark + position].fingerprint, position);
        }
        static std::size_t slotOf(std::uint32_t fingerprint) { return fingerprint * 0x9E3779B1u; }
        void place(std::uint32_t fingerprint, std::size_t position) {
            std::size_t slot = slotOf(fingerprint) & mask;
            while ((*table)[slot] != 0) slot = (slot + 1) & mask;
            (*table)[slot] = static_cast<std::uint32_t>(position + 1);
        }
        bool contains(const std::vector<Member>& members, std::size_t mark, std::uint64_t key,
                      std::string_view name) const {
            std::size_t slot = slotOf(static_cast<std::uint32_t>(key >> 32)) & mask;
            while (const std::uint32_t entry = (*table)[slot]) {
                if (sameName(members[mark + entry - 1], key, name)) return true;
                slot = (slot + 1) & mask;
            }
            return false;
        }
    };

    // Names copied while scanning are followed by the rest of the string
    // buffer and its padding; names decoded into the arena are not.
    std::uint32_t fingerprintOf(std::string_view name) const {
        if (name.data() >= stringsBegin_ && name.data() < stringsEnd_)
            return paddedNameFingerprint(name.data(), name.size());
        return nameFingerprint(name.data(), name.size());
    }

    static std::uint64_t packKey(std::uint32_t length, std::uint32_t fingerprint) {
        std::uint64_t key;
        const std::uint32_t parts[2] = {length, fingerprint};  // the layout of Member's two fields
        std::memcpy(&key, parts, sizeof key);
        return key;
    }
    static std::uint64_t keyOf(const Member& m) {
        std::uint64_t key;
        std::memcpy(&key, &m.nameLength, sizeof key);
        return key;
    }
    static bool sameName(const Member& m, std::uint64_t key, std::string_view name) {
        return keyOf(m) == key && std::memcmp(m.name, name.data(), name.size()) == 0;
    }

    // Kept out of line so that the key stays in a register while it scans.
    [[gnu::noinline]] static bool scanForName(const Member* first, const Member* last, std::uint64_t key,
                                              std::string_view name) {
        for (; first != last; ++first)
            if (sameName(*first, key, name)) return true;
        return false;
    }

    // `seen` holds one bit, picked by the fingerprint, for each name of the
    // object so far: a name whose bit is clear is new without a scan, which
    // in a small object is nearly every name.
    bool isRepeatedName(std::size_t mark, std::uint64_t key, std::string_view name, NameIndex& index,
                        std::uint64_t& seen, int depth) {
        const std::vector<Member>& members = scratch_.members;
        const std::size_t count = members.size() - mark;
        if (!index.table) {
            if (count < kLinearScanLimit) {
                const std::uint64_t bit = std::uint64_t{1} << ((key >> 32) & 63);
                const bool mayRepeat = (seen & bit) != 0;
                seen |= bit;
                return mayRepeat && scanForName(members.data() + mark, members.data() + members.size(), key, name);
            }
            index.table = &scratch_.nameIndexes[static_cast<std::size_t>(depth)];
            index.table->assign(kLinearScanLimit * 4, 0);
            index.mask = index.table->size() - 1;
            for (std::size_t i = 0; i < count; ++i) index.place(members[mark + i].fingerprint, i);
        }
        return index.contains(members, mark, key, name);
    }

    // Moves the members or elements just read from the scratch vectors into
    // the arena. They were stored a word at a time moments ago: copying them
    // a word at a time through general registers lets each load take its
    // word straight from the pending store, where a wider load over two of
    // them would wait for both to reach the cache.
    static void copyRecentWords(void* to, const void* from, std::size_t bytes) {
        auto* d = static_cast<char*>(to);
        const auto* s = static_cast<const char*>(from);
        for (std::size_t i = 0; i < bytes; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            asm("" : "+r"(word));  // keeps the copy in 8-byte general registers
            std::memcpy(d + i, &word, 8);
        }
    }
    static void moveToArena(void* to, const void* from, std::size_t bytes) {
        constexpr std::size_t kRecent = 256;  // the tail that may still be in flight
        if (bytes > kRecent) {
            std::memcpy(to, from, bytes - kRecent);
            copyRecentWords(static_cast<char*>(to) + bytes - kRecent, static_cast<const char*>(from) + bytes - kRecent,
                            kRecent);
        } else {
            copyRecentWords(to, from, bytes);
        }
    }
    static_assert(sizeof(Member) % 8 == 0 && sizeof(Node) % 8 == 0);

    ObjectBody* finishObject(std::size_t mark) {
        std::vector<Member>& members = scratch_.members;
        const std::size_t count = members.size() - mark;
        auto* body = static_cast<ObjectBody*>(doc_.arena().allocate(sizeof(ObjectBody) + sizeof(Member) * count));
        body->items = reinterpret_cast<Member*>(body + 1);
        body->size = body->capacity = static_cast<std::uint32_t>(count);
        moveToArena(body->items, members.data() + mark, sizeof(Member) * count);
        members.resize(mark);
        return body;
    }

    ArrayBody* finishArray(std::size_t mark) {
        std::vector<Node>& elements = scratch_.elements;
        const std::size_t count = elements.size() - mark;
        auto* body = static_cast<ArrayBody*>(doc_.arena().allocate(sizeof(ArrayBody) + sizeof(Node) * count));
        body->items = reinterpret_cast<Node*>(body + 1);
        body->size = body->capacity = static_cast<std::uint32_t>(count);
        moveToArena(body->items, elements.data() + mark, sizeof(Node) * count);
        elements.resize(mark);
        return body;
    }

    Document& doc_;
    Scratch& scratch_;
    char* strings_ = nullptr;  // where the next copied string goes
    const char* stringsBegin_ = nullptr;
    const char* stringsEnd_ = nullptr;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    bool failed_ = false;
};

template <SimdPath P>
DocumentPtr parseOn(std::string_view text) {
    thread_local Scratch scratch;
    scratch.members.clear();
    scratch.elements.clear();
    auto doc = std::make_shared<Document>();
    Parser<P> parser(*doc, scratch, text);
    if (!parser.parseRoot()) return nullptr;
    return doc;
}

}  // namespace

DocumentPtr parseDocument(std::string_view text) {
    switch (simdPath()) {
        case SimdPath::Sse2: return parseOn<SimdPath::Sse2>(text);
        case SimdPath::Portable: break;
    }
    return parseOn<SimdPath::Portable>(text);
}

}  // namespace zan_pos::json

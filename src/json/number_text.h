#pragma once

// Number text for the writers. Inline: a document of coordinates is little
// else than doubles to write.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/simd_path.h"

namespace zan_pos::json {

// Longest text either writer below produces, with room to spare.
inline constexpr std::size_t kNumberTextMax = 32;

namespace number_detail {

inline constexpr int kSignificant = 15;

// Writes sign, digits (no trailing zeros) and decimal exponent of the first
// digit the way "%.15G" lays them out. The digit buffer holds at least 32
// bytes and the output room kNumberTextMax: copies are of a fixed 16 bytes,
// of which only the digits that belong are kept.
inline std::size_t layOut(bool negative, const char* digits, int count, int exponent, char* out) {
    char* o = out;
    *o = '-';
    o += negative;
    if (exponent < -4 || exponent >= kSignificant) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, 16);
            o += count - 1;
        }
        *o++ = 'E';
        *o++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude >= 100) *o++ = static_cast<char>('0' + magnitude / 100);
        *o++ = static_cast<char>('0' + magnitude / 10 % 10);
        *o++ = static_cast<char>('0' + magnitude % 10);
    } else if (exponent < 0) {
        std::memcpy(o, "0.000000", 8);
        o += 1 - exponent;  // "0." and the zeros after the point
        std::memcpy(o, digits, 16);
        o += count;
    } else {
        const int whole = exponent + 1;
        std::memcpy(o, digits, 16);
        if (count <= whole) {
            o += count;
            for (int i = count; i < whole; ++i) *o++ = '0';
        } else {
            o += whole;
            *o = '.';
            std::memcpy(o + 1, digits + whole, 16);
            o += 1 + count - whole;
        }
    }
    return static_cast<std::size_t>(o - out);
}

using u128 = unsigned __int128;

inline constexpr std::uint64_t kTenTo14 = 100000000000000ull;
inline constexpr std::uint64_t kTenTo15 = 1000000000000000ull;

constexpr std::uint64_t powerOfFive(int k) {
    std::uint64_t v = 1;
    for (int i = 0; i < k; ++i) v *= 5;
    return v;
}
[[gnu::visibility("hidden")]] inline constexpr auto kPowersOfFive = [] {
    std::array<std::uint64_t, 28> table{};
    for (int k = 0; k < 28; ++k) table[static_cast<std::size_t>(k)] = powerOfFive(k);
    return table;
}();

// 10^-13 to 10^15, the range of the fast path.
[[gnu::visibility("hidden")]] inline constexpr double kPowersOfTenFrom13[] = {1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4,
                                                1e-3,  1e-2,  1e-1,  1e0,   1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                1e7,   1e8,   1e9,   1e10,  1e11, 1e12, 1e13, 1e14, 1e15};

[[gnu::visibility("hidden")]] inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// n (below 10^8) as eight ASCII digits in one word, the first digit in the
// lowest byte (the order they take in memory): every digit from the same
// few multiplications, with no trip through memory.
[[gnu::always_inline]] inline std::uint64_t eightDigitWord(std::uint32_t n) {
    const std::uint64_t merged = (n / 10000) | (std::uint64_t{n % 10000} << 32);  // abcd, efgh
    // x * 10486 >> 20 is x / 100 below 10^4; x * 103 >> 10 is x / 10 below 100.
    const std::uint64_t hundreds = ((merged * 10486) >> 20) & 0x0000007F0000007Full;  // ab, ef
    const std::uint64_t pairs = ((merged - hundreds * 100) << 16) | hundreds;        // ab, cd, ef, gh
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;         // a, c, e, g
    return (((pairs - tens * 10) << 8) | tens) + 0x3030303030303030ull;
}

// Fifteen significant digits as text in the low 15 bytes of a 128-bit word
// (byte 15 zero), with how many remain once trailing zeros go.
struct DigitWord {
    u128 text;
    int count;
};

// round(v x 10^(14 - e)) exactly: v = M x 2^E, so v x 10^s = M x 5^s x
// 2^(E + s) is an exact 128-bit product and a shift. Corrects `e` when the
// product has other than 15 digits.
inline bool scaledExactly(std::uint64_t mantissa, int binaryExponent, int& decimalExponent, std::uint64_t& n) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int scale = 14 - decimalExponent;
        if (scale < 0 || scale > 27) return false;
        const int shift = -(binaryExponent + scale);
        if (shift <= 0 || shift >= 128) return false;
        const u128 product = static_cast<u128>(mantissa) * kPowersOfFive[static_cast<std::size_t>(scale)];
        const u128 whole = product >> shift;
        if (whole < kTenTo14) {
            --decimalExponent;
            continue;
        }
        if (whole >= kTenTo15) {
            ++decimalExponent;
            continue;
        }
        const u128 rest = product & ((u128{1} << shift) - 1);
        const u128 half = u128{1} << (shift - 1);
        n = static_cast<std::uint64_t>(whole);
        n += static_cast<std::uint64_t>((rest > half) | ((rest == half) & (n & 1)));
        return true;
    }
    return false;
}

// 5^s scaled to fill 64 bits, for s = 14 - e over the fast path's decimal
// exponents e (-13 to 14), and the shift that takes the top word of
// (mantissa << 11) x power down to the integer part of v x 10^s, plus the
// double's biased exponent.
struct ScaledPower {
    std::uint64_t power;
    int shiftPlusExponent;
};
[[gnu::visibility("hidden")]] inline constexpr auto kScaledPowers = [] {
    std::array<ScaledPower, 28> table{};
    for (int s = 0; s < 28; ++s) {
        const std::uint64_t five = kPowersOfFive[static_cast<std::size_t>(s)];
        const int room = std::countl_zero(five);
        table[static_cast<std::size_t>(s)] = {five << room, 1022 + room - s};
    }
    return table;
}();

// What the fast path needs to know of each binary octave [2^k, 2^(k+1)) of
// its range, indexed by the double's biased exponent less kFirstOctave: the
// decimal exponent of the octave's start, the bits of the power of ten above
// it where the decimal exponent goes up by one (if it lies in the octave),
// and for either decimal exponent the power and shift of the product. All
// from one load, so that the choice is a conditional move, not a second
// load after the comparison.
struct Octave {
    std::uint64_t nextPowerBits;
    std::uint64_t power[2];
    std::int8_t shift[2];
    std::int8_t exponent;
};
inline constexpr int kFirstOctave = 979;  // that of 1e-13
inline constexpr int kLastOctave = 1072;  // that of 1e15 (less than it)
[[gnu::visibility("hidden")]] inline constexpr auto kOctaves = [] {
    std::array<Octave, kLastOctave - kFirstOctave + 1> table{};
    for (int biased = kFirstOctave; biased <= kLastOctave; ++biased) {
        Octave& octave = table[static_cast<std::size_t>(biased - kFirstOctave)];
        // floor(log10(2^k)) for the octave's start.
        const int exponent = ((biased - 1023) * 78913) >> 18;
        octave.exponent = static_cast<std::int8_t>(exponent);
        octave.nextPowerBits = exponent + 14 < static_cast<int>(std::size(kPowersOfTenFrom13))
                                   ? std::bit_cast<std::uint64_t>(kPowersOfTenFrom13[exponent + 14])
                                   : ~std::uint64_t{0};
        for (int up = 0; up < 2; ++up) {
            const int scale = std::min(27, std::max(0, 14 - exponent - up));
            const ScaledPower& scaled = kScaledPowers[static_cast<std::size_t>(scale)];
            octave.power[up] = scaled.power;
            octave.shift[up] = static_cast<std::int8_t>(scaled.shiftPlusExponent - biased);
        }
    }
    return table;
}();

static_assert(std::ranges::all_of(kOctaves,
                                  [](const Octave& o) {
                                      return o.shift[0] > 0 && o.shift[0] < 64 && o.shift[1] > 0 && o.shift[1] < 64;
                                  }),
              "every shift of the fast path stays inside a 64-bit word");

// round(v x 10^(14 - e)) half to even from the exact product, in one 64 x 64
// multiplication: the integer part is the top word's high bits, the rest of
// the top word and the bottom word are the fraction. False when e was off by
// one (near a power of ten below 1, whose double is not exact).
[[gnu::always_inline]] inline bool scaledInOneProduct(std::uint64_t bits, std::uint64_t power, int shift,
                                                      std::uint64_t& n) {
    const std::uint64_t mantissa = (bits << 11) | (std::uint64_t{1} << 63);
    const u128 product = static_cast<u128>(mantissa) * power;
    const auto top = static_cast<std::uint64_t>(product >> 64);
    const auto bottom = static_cast<std::uint64_t>(product);
    const std::uint64_t whole = top >> shift;
    if (whole - kTenTo14 >= kTenTo15 - kTenTo14) [[unlikely]]
        return false;
    // The fraction's top 64 bits, with a last bit set when anything below
    // them is not zero: above half, half or below compare as they should.
    const std::uint64_t fraction = (top << (64 - shift)) | static_cast<std::uint64_t>(bottom != 0);
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    // Half to even without a branch: the direction is as good as random
    // from one number to the next.
    n = whole + static_cast<std::uint64_t>(fraction > kHalf - (whole & 1));
    return true;
}

// For the bits of a positive double between 1e-13 and 1e15: its 15
// significant digits as a number n (10^14 <= n < 10^15), rounded half to
// even from its exact value, and the decimal exponent of the first digit.
// False for any other value.
[[gnu::always_inline]] inline bool fifteenDigitNumber(std::uint64_t bits, std::uint64_t& n, int& decimalExponent) {
    constexpr std::uint64_t kLow = std::bit_cast<std::uint64_t>(1e-13);
    constexpr std::uint64_t kHigh = std::bit_cast<std::uint64_t>(1e15);
    if (bits - kLow >= kHigh - kLow) return false;
    // floor(log10(v)): the octave's, or one more past the power of ten in
    // it (nearly always right; the exact way corrects the rare miss).
    const Octave& octave = kOctaves[static_cast<std::size_t>((bits >> 52) - kFirstOctave)];
    const bool up = bits >= octave.nextPowerBits;
    decimalExponent = octave.exponent + up;
    if (!scaledInOneProduct(bits, up ? octave.power[1] : octave.power[0], up ? octave.shift[1] : octave.shift[0], n))
        [[unlikely]] {
        const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        if (!scaledExactly(mantissa, static_cast<int>(bits >> 52) - 1075, decimalExponent, n)) return false;
    }
    if (n == kTenTo15) [[unlikely]] {
        n = kTenTo14;
        ++decimalExponent;
    }
    return true;
}

// n (10^14 <= n < 10^15) as text in the low 15 bytes of a word, and how many
// digits remain once trailing zeros go (the first digit never is one).
inline DigitWord fifteenDigitText(std::uint64_t n) {
    DigitWord out;
    // Seven digits and eight: the first word's leading "0" dropped.
    const std::uint64_t high = eightDigitWord(static_cast<std::uint32_t>(n / 100000000));
    const std::uint64_t low = eightDigitWord(static_cast<std::uint32_t>(n % 100000000));
    out.text = (static_cast<u128>(low) << 56) | (high >> 8);
    // Trailing zeros are the zero digit values at the top: the count is
    // where the highest non-zero value sits.
    const u128 values = out.text - ((static_cast<u128>(0x30303030303030ull) << 64) | 0x3030303030303030ull);
    // Without a branch: whether the second half has a digit left is as
    // good as random from one number to the next.
    const auto top = static_cast<std::uint64_t>(values >> 64);
    const auto bottom = static_cast<std::uint64_t>(values);
    const int leadingZeroBits = __builtin_clzll(top | 1) + (top == 0) * (1 + __builtin_clzll(bottom | 1));
    out.count = 16 - leadingZeroBits / 8;
    return out;
}

inline void storeWord(char* o, u128 word) { std::memcpy(o, &word, 16); }

// layOut for digits held in a word: the common forms written with whole
// stores of that word, the exponent form through the general layOut.
[[gnu::always_inline]] inline std::size_t layOutWord(bool negative, const DigitWord& d, int exponent, char* out) {
    if (exponent < -4 || exponent >= kSignificant) {
        char digits[32];
        storeWord(digits, d.text);
        return layOut(negative, digits, d.count, exponent, out);
    }
    char* o = out;
    *o = '-';
    o += negative;
    if (exponent < 0) {
        std::memcpy(o, "0.000000", 8);
        o += 1 - exponent;  // "0." and the zeros after the point
        storeWord(o, d.text);
        return static_cast<std::size_t>(o + d.count - out);
    }
    // All 15 digits are there, trailing zeros included: a whole number
    // needs nothing more.
    const int whole = exponent + 1;
    storeWord(o, d.text);
    if (d.count <= whole) return static_cast<std::size_t>(o + whole - out);
    o[whole] = '.';
    storeWord(o + whole + 1, d.text >> (8 * whole));
    return static_cast<std::size_t>(o + 1 + d.count - out);
}

#if defined(__SSE2__)
// Four lanes of 4y (y below 10^4) to the four digits of y: y / 1000, y / 100,
// y / 10 and y from multiplications by reciprocals (the second one a shift
// per lane), then each less ten times the one before.
[[gnu::always_inline]] inline __m128i fourDigitLanes(__m128i fourTimes) {
    const __m128i quotients =
        _mm_mulhi_epu16(_mm_mulhi_epu16(fourTimes, _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768)),
                        _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768));
    return _mm_sub_epi16(quotients, _mm_slli_epi64(_mm_mullo_epi16(quotients, _mm_set1_epi16(10)), 16));
}

// fifteenDigitText in a register: the digits in bytes 0 to 14, byte 15 zero.
[[gnu::always_inline]] inline __m128i fifteenDigitVector(std::uint64_t n, int& count) {
    // Sixteen digits, the first a zero, all in one register: two halves of
    // eight and their four quarters of four made in general registers
    // (shorter in time than in vector lanes), then each quarter in four lanes.
    const std::uint64_t high = n / 100000000;
    const std::uint64_t low = n % 100000000;
    // x / 10^4 is x * 0xD1B71759 >> 45 for every x below 10^8.
    const std::uint64_t highQuarter = (high * 0xD1B71759u) >> 45;
    const std::uint64_t lowQuarter = (low * 0xD1B71759u) >> 45;
    // Four times each quarter, for the reciprocals of fourDigitLanes.
    const std::uint64_t quartersTimesFour = (highQuarter << 2) | ((high - highQuarter * 10000) << 18) |
                                            (lowQuarter << 34) | ((low - lowQuarter * 10000) << 50);
    __m128i quarters = _mm_cvtsi64_si128(static_cast<long long>(quartersTimesFour));
    quarters = _mm_unpacklo_epi16(quarters, quarters);
    const __m128i digits = _mm_packus_epi16(fourDigitLanes(_mm_unpacklo_epi32(quarters, quarters)),
                                            fourDigitLanes(_mm_unpackhi_epi32(quarters, quarters)));
    const __m128i values = _mm_srli_si128(digits, 1);
    const unsigned nonZero = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(values, _mm_setzero_si128()))) & 0x7FFFu;
    count = std::bit_width(nonZero);
    return _mm_or_si128(values, _mm_srli_si128(_mm_set1_epi8('0'), 1));
}

// Byte masks by position: the first k bytes set, for k = 0 to 16, and a
// point at byte k alone, for k = 0 to 15.
struct LayoutMasks {
    alignas(16) std::uint8_t first[17][16];
    alignas(16) std::uint8_t point[16][16];
};
[[gnu::visibility("hidden")]] inline constexpr LayoutMasks kLayoutMasks = [] {
    LayoutMasks masks{};
    for (int k = 0; k <= 16; ++k)
        for (int i = 0; i < 16; ++i) masks.first[k][i] = i < k ? 0xFF : 0;
    for (int k = 0; k < 16; ++k) masks.point[k][k] = '.';
    return masks;
}();

inline __m128i maskRow(const std::uint8_t (&row)[16]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(row)); }

// layOutWord for digits in a register. A number of 1 to 15 whole digits is
// one store: the whole digits, the point, and the other digits moved up a
// byte, put together with masks.
[[gnu::always_inline]] inline std::size_t layOutVector(bool negative, __m128i text, int count, int exponent, char* out) {
    if (exponent < 0 || exponent >= kSignificant) [[unlikely]] {
        DigitWord d;
        std::memcpy(&d.text, &text, sizeof text);
        d.count = count;
        return layOutWord(negative, d, exponent, out);
    }
    *out = '-';
    char* o = out + negative;
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    const __m128i laidOut = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(text, maskRow(kLayoutMasks.first[whole])),
                     _mm_andnot_si128(maskRow(kLayoutMasks.first[whole + 1]), _mm_slli_si128(text, 1))),
        maskRow(kLayoutMasks.point[whole]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), laidOut);
    // A whole number needs its whole digits only (trailing zeros included).
    const std::size_t length = static_cast<std::size_t>(count) > whole ? static_cast<std::size_t>(count) + 1 : whole;
    return static_cast<std::size_t>(negative) + length;
}
#endif

// The general way, for what the fast path leaves: zero, the very large and
// very small, and whatever is not finite.
std::size_t writeDoubleGeneral(double value, char* out);

}  // namespace number_detail

// The default text form of a double, byte for byte the text formatDouble
// gives (15 significant digits, "." separator, upper-case exponent). P picks
// how the digits are made; every path gives the same text.
template <SimdPath P>
[[gnu::always_inline]] inline std::size_t writeDoubleOn(double value, char* out) {
    const auto raw = std::bit_cast<std::uint64_t>(value);
    const bool negative = (raw >> 63) != 0;
    std::uint64_t n;
    int exponent;
    if (!number_detail::fifteenDigitNumber(raw & ~(std::uint64_t{1} << 63), n, exponent)) [[unlikely]]
        return number_detail::writeDoubleGeneral(value, out);
#if defined(__SSE2__)
    if constexpr (P == SimdPath::Sse2) {
        int count;
        const __m128i text = number_detail::fifteenDigitVector(n, count);
        return number_detail::layOutVector(negative, text, count, exponent, out);
    }
#endif
    return number_detail::layOutWord(negative, number_detail::fifteenDigitText(n), exponent, out);
}

inline std::size_t writeDouble(double value, char* out) {
    if (simdPath() == SimdPath::Sse2) return writeDoubleOn<SimdPath::Sse2>(value, out);
    return writeDoubleOn<SimdPath::Portable>(value, out);
}

// Decimal text of a 32-bit integer, two digits per step, written in place
// from its last digit back: the length is known first, from the bit length.
inline std::size_t writeInteger(std::int32_t value, char* out) {
    static constexpr std::uint32_t kBelow[] = {0,      10,      100,      1000,      10000,
                                               100000, 1000000, 10000000, 100000000, 1000000000};
    char* o = out;
    std::uint32_t v = static_cast<std::uint32_t>(value);
    *o = '-';
    if (value < 0) {
        ++o;
        v = 0u - v;
    }
    const int bits = 32 - __builtin_clz(v | 1);
    const int guess = (bits * 1233) >> 12;  // about bits x log10(2)
    const int length = guess + 1 - (v < kBelow[guess]);
    char* d = o + length;
    while (v >= 100) {
        d -= 2;
        std::memcpy(d, number_detail::kPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        d -= 2;
        std::memcpy(d, number_detail::kPairs + 2 * v, 2);
    } else {
        *--d = static_cast<char>('0' + v);
    }
    return static_cast<std::size_t>(o - out) + static_cast<std::size_t>(length);
}

}  // namespace zan_pos::json

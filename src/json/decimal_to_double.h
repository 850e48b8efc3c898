#pragma once

// The double nearest to digits x 10^exponent (round half to even), computed
// exactly from the 64-bit significand for the exponents of everyday numbers
// (|exponent| <= 22). False when the value lies outside that fast range; the
// caller then converts the text the general way. Inline: it sits in the
// parser's innermost loop.

#include <bit>
#include <cstdint>

namespace zan_pos::json {


namespace detail {

using u128 = unsigned __int128;

static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Close to 10^-k; the guess they give is corrected exactly below.
static constexpr double kNegativePowersOfTen[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                           1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                           1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

constexpr std::uint64_t powerOfFive(int k) {
    std::uint64_t v = 1;
    for (int i = 0; i < k; ++i) v *= 5;
    return v;
}
static constexpr std::uint64_t kPowersOfFive[] = {
    powerOfFive(0),  powerOfFive(1),  powerOfFive(2),  powerOfFive(3),  powerOfFive(4),  powerOfFive(5),
    powerOfFive(6),  powerOfFive(7),  powerOfFive(8),  powerOfFive(9),  powerOfFive(10), powerOfFive(11),
    powerOfFive(12), powerOfFive(13), powerOfFive(14), powerOfFive(15), powerOfFive(16), powerOfFive(17),
    powerOfFive(18), powerOfFive(19), powerOfFive(20), powerOfFive(21), powerOfFive(22)};

static constexpr std::uint64_t kTwoTo53 = std::uint64_t{1} << 53;

// Sign of digits / 10^k minus the point halfway above the positive double
// with these bits: (2M + 1) x 2^(E - 1), compared exactly as integers after
// multiplying both sides by 10^k = 5^k x 2^k.
inline bool compareWithUpperHalf(std::uint64_t digits, int k, std::uint64_t bits, int& sign) {
    const int biased = static_cast<int>(bits >> 52);
    if (biased == 0 || biased >= 0x7FF) return false;  // subnormal or infinite: not in the fast range
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = biased - 1075 - 1 + k;  // power of two left after taking out 5^k
    u128 left = digits;
    u128 right = static_cast<u128>(2 * mantissa + 1) * kPowersOfFive[k];  // below 2^106
    if (shift >= 0) {
        if (shift > 20) return false;
        right <<= shift;
    } else {
        if (-shift > 63) return false;
        left <<= -shift;
    }
    sign = left < right ? -1 : left > right ? 1 : 0;
    return true;
}

// Reciprocals of 5^k scaled into [2^127, 2^128): floor(2^(127 + L) / 5^k),
// L the bit length of 5^k. Truncated, so a product with them is low by less
// than the multiplier.
struct Reciprocal {
    u128 value;
    int shift;  // 127 + L
};

constexpr Reciprocal reciprocalOfFive(int k) {
    const std::uint64_t d = powerOfFive(k);
    int length = 0;
    for (std::uint64_t v = d; v; v >>= 1) ++length;
    const u128 high = (u128{1} << (63 + length)) / d;
    const u128 rest = (u128{1} << (63 + length)) % d;
    return {(high << 64) | ((rest << 64) / d), 127 + length};
}

static constexpr Reciprocal kReciprocals[] = {
    reciprocalOfFive(0),  reciprocalOfFive(1),  reciprocalOfFive(2),  reciprocalOfFive(3),  reciprocalOfFive(4),
    reciprocalOfFive(5),  reciprocalOfFive(6),  reciprocalOfFive(7),  reciprocalOfFive(8),  reciprocalOfFive(9),
    reciprocalOfFive(10), reciprocalOfFive(11), reciprocalOfFive(12), reciprocalOfFive(13), reciprocalOfFive(14),
    reciprocalOfFive(15), reciprocalOfFive(16), reciprocalOfFive(17), reciprocalOfFive(18), reciprocalOfFive(19),
    reciprocalOfFive(20), reciprocalOfFive(21), reciprocalOfFive(22)};

// The double of a quotient whose top product word is p2 (its leading bit
// 190 + top of the product, the rounding bit just below the 53 kept),
// rounded half up: the callers have made sure that it is no tie.
// `scale` is the reciprocal's shift plus k.
inline double roundedQuotient(std::uint64_t p2, int top, int leadingZeros, int scale) {
    const std::uint64_t withRound = p2 >> (9 + top);  // 54 bits
    std::uint64_t mantissa = (withRound >> 1) + (withRound & 1);
    int exponent = 190 + top - leadingZeros - scale;
    if (mantissa == kTwoTo53) {
        mantissa >>= 1;
        ++exponent;
    }
    const std::uint64_t bits =
        (static_cast<std::uint64_t>(exponent + 1023) << 52) | (mantissa & ((std::uint64_t{1} << 52) - 1));
    return std::bit_cast<double>(bits);
}

// digits / 10^k from one 64 x 128-bit product. False when the bits that
// decide the rounding are too close to call (a possible tie, or a carry the
// truncated reciprocal might hide); the exact comparison then decides.
inline bool divideByPowerOfTen(std::uint64_t digits, int k, double& out) {
    const Reciprocal& r = kReciprocals[k];
    const int leadingZeros = __builtin_clzll(digits);
    const std::uint64_t w = digits << leadingZeros;
    // The product with the reciprocal's upper half first: the lower half
    // adds less than 2^64 below it, which can reach the bits kept only by a
    // carry through a run of one bits, and is needed only then.
    const u128 high = static_cast<u128>(w) * static_cast<std::uint64_t>(r.value >> 64);
    std::uint64_t p1 = static_cast<std::uint64_t>(high);
    std::uint64_t p2 = static_cast<std::uint64_t>(high >> 64);
    int top = static_cast<int>(p2 >> 63);  // the product's leading bit is 190 + top
    std::uint64_t droppedMask = (std::uint64_t{1} << (9 + top)) - 1;  // below the 53 bits and the rounding bit
    if ((p2 & droppedMask) == droppedMask || ((p2 & droppedMask) == 0 && p1 == 0)) {
        const u128 low = static_cast<u128>(w) * static_cast<std::uint64_t>(r.value);
        const u128 middle = (low >> 64) + static_cast<std::uint64_t>(high);
        p1 = static_cast<std::uint64_t>(middle);
        p2 = static_cast<std::uint64_t>(high >> 64) + static_cast<std::uint64_t>(middle >> 64);
        top = static_cast<int>(p2 >> 63);
        droppedMask = (std::uint64_t{1} << (9 + top)) - 1;
    }
    const std::uint64_t below = p2 & droppedMask;
    if ((below == 0 && p1 == 0) || (below == droppedMask && p1 == ~std::uint64_t{0})) return false;

    out = roundedQuotient(p2, top, leadingZeros, r.shift + k);
    return true;
}

// The first step of divideByPowerOfTen alone: the product with the
// reciprocal's upper half, which settles nearly every number. False when
// the bits below the kept ones leave the rounding open; the full product
// then decides.
inline bool divideByPowerOfTenQuick(std::uint64_t digits, int k, double& out) {
    const Reciprocal& r = kReciprocals[k];
    const int leadingZeros = __builtin_clzll(digits);
    const std::uint64_t w = digits << leadingZeros;
    const u128 high = static_cast<u128>(w) * static_cast<std::uint64_t>(r.value >> 64);
    const std::uint64_t p1 = static_cast<std::uint64_t>(high);
    const std::uint64_t p2 = static_cast<std::uint64_t>(high >> 64);
    const int top = static_cast<int>(p2 >> 63);
    const int dropped = 9 + top;
    const std::uint64_t droppedMask = (std::uint64_t{1} << dropped) - 1;
    const std::uint64_t below = p2 & droppedMask;
    if (below == droppedMask || (below == 0 && p1 == 0)) return false;
    out = roundedQuotient(p2, top, leadingZeros, r.shift + k);
    return true;
}

// digits / 10^k when the quick product left the rounding open: the full
// product, then the exact comparisons with the halfway points. Out of line
// and apart from the parser's loop, whose values then stay in registers.
[[gnu::noinline, gnu::cold]] inline bool divideByPowerOfTenSlow(std::uint64_t digits, int k, double& out) {
    if (divideByPowerOfTen(digits, k, out)) return true;
    // A first guess within a few units in the last place, then the exact
    // comparisons with the halfway points pick the nearest double.
    std::uint64_t bits = std::bit_cast<std::uint64_t>(static_cast<double>(digits) * kNegativePowersOfTen[k]);
    for (int step = 0; step < 8; ++step) {
        int above = 0, below = 0;
        if (!compareWithUpperHalf(digits, k, bits, above)) return false;
        if (above > 0) {
            ++bits;
            continue;
        }
        if (!compareWithUpperHalf(digits, k, bits - 1, below)) return false;
        if (below < 0) {
            --bits;
            continue;
        }
        // Between the two halfway points; on one of them, the even neighbour.
        if (above == 0 && (bits & 1)) ++bits;
        else if (below == 0 && (bits & 1)) --bits;
        out = std::bit_cast<double>(bits);
        return true;
    }
    return false;
}

}  // namespace detail

inline bool decimalToDouble(std::uint64_t digits, int exponent, double& out) noexcept {
    using namespace detail;
    if (digits == 0) {
        out = 0;
        return true;
    }
    if (exponent < -22 || exponent > 22) return false;
    if (digits <= kTwoTo53) {
        // Both operands exact: one correctly rounded operation.
        out = exponent >= 0 ? static_cast<double>(digits) * kPowersOfTen[exponent]
                            : static_cast<double>(digits) / kPowersOfTen[-exponent];
        return true;
    }
    if (exponent >= 0) return false;
    return divideByPowerOfTenQuick(digits, -exponent, out) || divideByPowerOfTenSlow(digits, -exponent, out);
}

}  // namespace zan_pos::json

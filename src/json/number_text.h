#pragma once

// Number text for the writers. Inline: a document of coordinates is little
// else than doubles to write.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
inline constexpr auto kPowersOfFive = [] {
    std::array<std::uint64_t, 28> table{};
    for (int k = 0; k < 28; ++k) table[static_cast<std::size_t>(k)] = powerOfFive(k);
    return table;
}();

// 10^-13 to 10^15, the range of the fast path.
inline constexpr double kPowersOfTenFrom13[] = {1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4,
                                                1e-3,  1e-2,  1e-1,  1e0,   1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                1e7,   1e8,   1e9,   1e10,  1e11, 1e12, 1e13, 1e14, 1e15};

inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// n (below 10^8) as eight digits, zero-padded.
inline void writeEightDigits(std::uint32_t n, char* out) {
    const std::uint32_t a = n / 10000, b = n % 10000;
    std::memcpy(out, kPairs + 2 * (a / 100), 2);
    std::memcpy(out + 2, kPairs + 2 * (a % 100), 2);
    std::memcpy(out + 4, kPairs + 2 * (b / 100), 2);
    std::memcpy(out + 6, kPairs + 2 * (b % 100), 2);
}

// The 15 significant digits of a double between 1e-13 and 1e15, rounded
// half to even from its exact value: the double is M x 2^E, so
// v x 10^s = M x 5^s x 2^(E + s) is an exact 128-bit product and a shift.
inline bool fifteenDigits(double magnitude, char* digits, int& count, int& exponent) {
    if (!(magnitude >= 1e-13 && magnitude < 1e15)) return false;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int binaryExponent = static_cast<int>(bits >> 52) - 1075;
    // floor(log10(v)), or one less: v lies in [2^(E+52), 2^(E+53)); one
    // comparison with the next power of ten settles it (nearly always; the
    // loop below corrects the rare miss).
    int decimalExponent = ((binaryExponent + 52) * 78913) >> 18;
    if (decimalExponent + 1 <= 14 && magnitude >= kPowersOfTenFrom13[decimalExponent + 14]) ++decimalExponent;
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
        std::uint64_t n = static_cast<std::uint64_t>(whole);
        // Rounding half to even without a branch: the direction is as good
        // as random from one number to the next.
        n += static_cast<std::uint64_t>((rest > half) | ((rest == half) & (n & 1)));
        if (n == kTenTo15) {
            n = kTenTo14;
            ++decimalExponent;
        }
        // 15 digits: one, then seven pairs from two 32-bit halves.
        const auto high = static_cast<std::uint32_t>(n / 100000000);  // 7 digits
        const auto low = static_cast<std::uint32_t>(n % 100000000);   // 8 digits
        digits[0] = static_cast<char>('0' + high / 1000000);
        const std::uint32_t six = high % 1000000;
        std::memcpy(digits + 1, kPairs + 2 * (six / 10000), 2);
        std::memcpy(digits + 3, kPairs + 2 * (six / 100 % 100), 2);
        std::memcpy(digits + 5, kPairs + 2 * (six % 100), 2);
        writeEightDigits(low, digits + 7);
        // Trailing zeros counted on the number, not read back from the text.
        // (Rounding to 15 digits often leaves a long tail of zeros: strip
        // them in halving steps.)
        // Arithmetic rather than branches: how many zeros end a number is as
        // good as random too. Each step divides when its zeros are there.
        count = 15;
        std::uint64_t t = n;
        const std::uint64_t zeros8 = t % 100000000 == 0;
        t += (t / 100000000 - t) * zeros8;
        const std::uint64_t zeros4 = t % 10000 == 0;
        t += (t / 10000 - t) * zeros4;
        const std::uint64_t zeros2 = t % 100 == 0;
        t += (t / 100 - t) * zeros2;
        const std::uint64_t zeros1 = t % 10 == 0;
        count -= static_cast<int>(8 * zeros8 + 4 * zeros4 + 2 * zeros2 + zeros1);
        exponent = decimalExponent;
        return true;
    }
    return false;
}

// The general way, for what the fast path leaves: zero, the very large and
// very small, and whatever is not finite.
std::size_t writeDoubleGeneral(double value, char* out);

}  // namespace number_detail

// The default text form of a double, byte for byte the text formatDouble
// gives (15 significant digits, "." separator, upper-case exponent).
inline std::size_t writeDouble(double value, char* out) {
    const double magnitude = value < 0 ? -value : value;
    char digits[32];
    int count = 0, exponent = 0;
    if (number_detail::fifteenDigits(magnitude, digits, count, exponent))
        return number_detail::layOut(value < 0, digits, count, exponent, out);
    return number_detail::writeDoubleGeneral(value, out);
}

// Decimal text of a 32-bit integer, two digits per step.
inline std::size_t writeInteger(std::int32_t value, char* out) {
    char* o = out;
    std::uint32_t v = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *o++ = '-';
        v = 0u - v;
    }
    char digits[10];
    char* d = digits + 10;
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
    const std::size_t n = static_cast<std::size_t>(digits + 10 - d);
    std::memcpy(o, d, n);
    return static_cast<std::size_t>(o - out) + n;
}

}  // namespace zan_pos::json

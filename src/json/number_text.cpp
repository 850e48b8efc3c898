#include "json/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "frame/variant.h"

namespace zan_pos::json {

namespace number_detail {

namespace {

// Splits "d.ddde+XX" (scientific output of to_chars) into digits and exponent.
int splitScientific(const char* begin, const char* end, char* digits, int& exponent) {
    int count = 0;
    const char* p = begin;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    exponent = 0;
    if (p < end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    while (count > 1 && digits[count - 1] == '0') --count;
    return count;
}

}  // namespace

std::size_t writeDoubleGeneral(double value, char* out) {
    if (value == 0) {
        out[0] = '0';
        return 1;
    }
    if (!std::isfinite(value)) {
        const std::string text = formatDouble(value);
        std::memcpy(out, text.data(), text.size());
        return text.size();
    }
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    char buffer[64];
    char digits[32];
    int exponent = 0;
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    int count = splitScientific(buffer, result.ptr, digits, exponent);
    if (magnitude < std::numeric_limits<double>::min()) {
        // Subnormals carry fewer than 53 bits: their shortest digits say
        // nothing about the 15-digit rounding of the exact value.
        result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                               kSignificant - 1);
        count = splitScientific(buffer, result.ptr, digits, exponent);
    } else if (count > kSignificant) {
        // The shortest digits round to the same 15 as the exact value, except
        // when they end in an exact half: then ask for the exact rounding.
        if (count == kSignificant + 1 && digits[kSignificant] == '5') {
            result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                                   kSignificant - 1);
            count = splitScientific(buffer, result.ptr, digits, exponent);
        } else {
            const bool up = digits[kSignificant] >= '5';
            count = kSignificant;
            if (up) {
                int i = count - 1;
                while (i >= 0 && digits[i] == '9') digits[i--] = '0';
                if (i < 0) {
                    digits[0] = '1';
                    ++exponent;
                } else {
                    ++digits[i];
                }
            }
            while (count > 1 && digits[count - 1] == '0') --count;
        }
    }
    if (exponent == 308 && count == kSignificant && std::memcmp(digits, "179769313486232", kSignificant) == 0) {
        // Rounded past the largest double: the default conversion keeps more
        // digits there, so that the text reads back.
        const std::string text = formatDouble(value);
        std::memcpy(out, text.data(), text.size());
        return text.size();
    }
    return layOut(negative, digits, count, exponent, out);
}

}  // namespace number_detail


}  // namespace zan_pos::json

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <random>
#include <string>

#include "frame/variant.h"
#include "json/decimal_to_double.h"
#include "json/number_text.h"
#include "json_test_support.h"

namespace zan_pos {
namespace {

// The fast double writer must give formatDouble's text byte for byte.
TEST(JsonNumbers, DoubleTextMatchesTheDefaultConversion) {
    std::mt19937_64 random(12345);
    std::vector<double> values = {0.1, 0.5, 1, 1.5, 100, 1e15, 1e14, 999999999999999.0, 1e-5, 1e-4, 0.00012345,
                                  123456789012345678.0, 5e-324, 1.7976931348623157e308, 2.5, 0.3, 1.0 / 3,
                                  9.9999999999999995e14, 0.000099999999999999995, 4.35, 2.675, 1e21, 1e22};
    // Each power of ten the fast path covers and the doubles on either side
    // (below 1 their doubles are not exact, so the first digit's exponent is
    // a near thing), and exact halves at the fifteenth digit, which round to
    // the even digit.
    for (int k = -14; k <= 16; ++k) {
        const double power = std::pow(10.0, k);
        values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300)});
    }
    for (const double tie : {12345678901234.5, 12345678901235.5, 99999999999999.5, 999999999999999.5,
                             1234567890123.25, 1234567890123.75, 0.5000000000000005, 8589934592.000005})
        values.insert(values.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)});
    for (int i = 0; i < 300000; ++i) {
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        values.push_back(v);
        // Short decimals, the usual content of documents, and their halves.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 2000000) - 1000000) /
                         std::pow(10.0, static_cast<int>(random() % 12)));
        char text[40];
        std::snprintf(text, sizeof text, "%.16g", static_cast<double>(random() % 1000000) / 7.0);
        values.push_back(std::strtod(text, nullptr));
    }
    testing_json::onEverySimdPath([&] {
        int mismatches = 0;
        for (const double v : values) {
            for (const double signed_ : {v, -v}) {
                char buffer[json::kNumberTextMax];
                const std::string fast(buffer, json::writeDouble(signed_, buffer));
                const std::string reference = formatDouble(signed_);
                if (fast != reference && ++mismatches < 10) ADD_FAILURE() << reference << " written as " << fast;
            }
        }
        EXPECT_EQ(mismatches, 0);
    });
}

TEST(JsonNumbers, IntegerTextMatchesTheDefaultConversion) {
    std::mt19937 random(5);
    std::vector<std::int32_t> values = {0, 1, -1, 9, 10, 99, 100, 101, 999, 1000, -10, -100,
                                        2147483647, -2147483647 - 1, 1000000000, -999999999};
    for (int i = 0; i < 100000; ++i) values.push_back(static_cast<std::int32_t>(random()) >> (random() % 31));
    for (const std::int32_t v : values) {
        char buffer[json::kNumberTextMax];
        EXPECT_EQ(std::string(buffer, json::writeInteger(v, buffer)), std::to_string(v));
    }
}

// The fast decimal conversion must round exactly as the general one does.
TEST(JsonNumbers, DecimalConversionRoundsToNearest) {
    std::mt19937_64 random(777);
    int converted = 0;
    for (int i = 0; i < 400000; ++i) {
        // Half of the cases with 16 to 19 digits: more than 53 bits.
        const int digitCount = i % 2 ? 16 + static_cast<int>(random() % 4) : 1 + static_cast<int>(random() % 19);
        std::string digits;
        for (int d = 0; d < digitCount; ++d) digits.push_back(static_cast<char>('0' + random() % 10));
        // Halfway cases: digits ending in 5 after a run of zeros are frequent ties.
        if (i % 7 == 0) digits = digits.substr(0, digits.size() / 2) + "5" + std::string(digits.size() / 2, '0');
        const int exponent = static_cast<int>(random() % 45) - 22;
        std::uint64_t w = 0;
        for (const char c : digits) w = w * 10 + static_cast<unsigned>(c - '0');
        double fast = 0;
        if (!json::decimalToDouble(w, exponent, fast)) continue;
        ++converted;
        const std::string text = digits + "e" + std::to_string(exponent);
        double reference = 0;
        std::from_chars(text.data(), text.data() + text.size(), reference);
        ASSERT_EQ(fast, reference) << text;
    }
    EXPECT_GT(converted, 300000);
}

// Random number texts through the parser against the C library's reading.
TEST(JsonNumbers, ParserReadsRandomNumbersExactly) {
    std::mt19937_64 random(4242);
    auto digitsOf = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d.push_back(static_cast<char>('0' + random() % 10));
        return d;
    };
    for (int i = 0; i < 100000; ++i) {
        std::string text = (random() % 3 == 0) ? "-" : "";
        text += digitsOf(static_cast<int>(random() % 12));
        const bool point = random() % 4 != 0;
        if (point) text += "." + digitsOf(static_cast<int>(random() % 20));
        const bool exponent = random() % 3 == 0;
        if (exponent) text += (random() % 2 ? "e" : "E") + std::string(random() % 2 ? "-" : "") +
                              std::to_string(random() % 330);
        if (!point && !exponent) continue;
        auto json = testing_json::loadJson("[" + text + "]");
        const json::Node& root = json->document()->root();
        char* end = nullptr;
        const double expected = std::strtod(text.c_str(), &end);
        const bool valid = end == text.c_str() + text.size() && text.find_first_of("0123456789") != std::string::npos &&
                           !std::isinf(expected);
        if (!valid) {
            EXPECT_EQ(root.array->size, 0u) << text;
            continue;
        }
        ASSERT_EQ(root.array->size, 1u) << text;
        EXPECT_EQ(root.array->items[0].number, expected) << text;
    }
}

// Arrays of numbers one after another, as coordinates come: every element
// read exactly (compared bit for bit with the C library's reading), whether
// it follows a bare comma or blanks, alone or in nested pairs, with as many
// digits as the registers hold exactly and more.
TEST(JsonNumbers, ParserReadsRunsOfNumbersExactly) {
    std::mt19937_64 random(2718);
    auto digitsOf = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d.push_back(static_cast<char>('0' + random() % 10));
        return d;
    };
    const char* const separators[] = {",", ", ", " ,", ",\n  ", ",/*c*/"};
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        const bool pairs = i % 2 == 0;
        const char* separator = separators[i % 3 == 0 ? random() % std::size(separators) : 0];
        std::vector<std::string> numbers;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < count; ++k) {
            std::string number = random() % 2 ? "-" : "";
            // 8, 15, 16, 17 and 19 significant digits and beyond, around the
            // 8-byte steps of the digit reader.
            const int whole = 1 + static_cast<int>(random() % (i % 4 == 0 ? 10 : 4));
            const int fraction = static_cast<int>(random() % 24);
            number += digitsOf(whole) + "." + digitsOf(fraction);
            if (random() % 5 == 0) number += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
            if (number.back() == '.') number += "0";
            numbers.push_back(number);
        }
        std::string text = "[";
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            if (k) text += separator;
            text += pairs ? "[" + numbers[k] + "," + numbers[(k + 1) % numbers.size()] + "]" : numbers[k];
        }
        text += "]";
        texts.push_back(text);
        // The expected values, in document order.
        std::vector<double> expected;
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            expected.push_back(std::strtod(numbers[k].c_str(), nullptr));
            if (pairs) expected.push_back(std::strtod(numbers[(k + 1) % numbers.size()].c_str(), nullptr));
        }
        testing_json::onEverySimdPath([&] {
            auto json = testing_json::loadJson(text);
            const json::Node& root = json->document()->root();
            std::vector<double> read;
            for (std::uint32_t k = 0; k < root.array->size; ++k) {
                const json::Node& item = root.array->items[k];
                if (item.kind == json::Kind::Array) {
                    for (std::uint32_t j = 0; j < item.array->size; ++j) read.push_back(item.array->items[j].number);
                } else {
                    read.push_back(item.number);
                }
            }
            ASSERT_EQ(read.size(), expected.size()) << text;
            for (std::size_t k = 0; k < read.size(); ++k)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(read[k]), std::bit_cast<std::uint64_t>(expected[k]))
                    << k << " of " << text;
        });
    }
}

// Numbers of every form, well made or not, read the same on every path:
// the same document written back, or the same failure.
TEST(JsonNumbers, EveryPathReadsEveryFormAlike) {
    const std::string forms[] = {
        "1.5.3", "-.5", "5.", "1.5e", "1.5e+", "1.5-2", "+1.5", "-1.5E3", "1.5e-3", "123456789.5", "12345678.5",
        "12345678.12345678901", "1.234567890123456789", "0000000001.500000000000000", "-0.000000000000001",
        "99999999.99999999999", "1.5x", "1.5 ", "1.5}", "1.5]", "1.5,", "1.5\n", "1.5//c\n", "-", "-a", "1"};
    // Each form alone, short and long (with blanks enough after it for the
    // widest block loads), and between others.
    std::vector<std::string> texts;
    for (const std::string& form : forms) {
        texts.push_back("[" + form + "]");
        texts.push_back("[" + form + std::string(40, ' ') + "]");
        texts.push_back("[[0.25," + form + "],[" + form + ",-7.125]," + form + "," + form + "]");
        texts.push_back("{\"a\":" + form + ",\"b\":[" + form + "]}" + std::string(40, ' '));
        // Pairs, the shape of coordinates, and what comes near it.
        const std::string pad(70, ' ');
        for (const std::string& pair : {"[" + form + "," + form + "]", "[" + form + ", " + form + "]",
                                        "[" + form + "," + form + "," + form + "]", "[" + form + "]",
                                        "[0.5," + form + "]", "[" + form + ",0.5]", "[" + form + ",0.5" + pad + "]"})
            texts.push_back("[" + pair + "," + pair + pad + "]");
    }
    // A pair at the nesting limit and past it.
    for (const int depth : {2, 997, 998, 999, 1000, 1001})
        texts.push_back(std::string(static_cast<std::size_t>(depth), '[') + "[1.5,-2.25]" +
                        std::string(static_cast<std::size_t>(depth), ']') + std::string(70, ' '));
    for (const std::string& text : texts) {
        std::vector<std::string> results;
        testing_json::onEverySimdPath([&] {
            clsJSON json;
            results.push_back(json.load(text) ? json.mtdToString() : std::string("failed"));
        });
        for (const std::string& result : results) EXPECT_EQ(result, results.front()) << text;
    }
}

// Decimals whose quotient lands on a double or on the point halfway between
// two: the quick product cannot settle them, the exact comparison must, and
// ties go to the even neighbour.
TEST(JsonNumbers, QuotientsOnADoubleOrHalfwayRoundExactly) {
    const char* const texts[] = {
        "123456789.0000000000",  // exactly a double, 19 digits
        "9007199254740993.000",  // halfway between 2^53 and 2^53 + 2: to the even one
        "9007199254740995.000",  // halfway, the even neighbour above
        "9007199254740993.001",  // just above halfway
        "9007199254740992.999",  // just below
        "18014398509481986.00",  // 2^54 + 2, halfway between neighbours 4 apart
        "4503599627370496.500",  // 2^52 + 0.5: halfway, below 2^53
        "1152921504606846976e-1",
        "0.1000000000000000055511151231257827",
        "1.000000000000000111022302462515654",  // about halfway above 1, past 19 digits
    };
    for (const char* text : texts) {
        const double expected = std::strtod(text, nullptr);
        testing_json::onEverySimdPath([&] {
            auto json = testing_json::loadJson(std::string("[") + text + "," + text + "]");
            const json::Node& root = json->document()->root();
            ASSERT_EQ(root.array->size, 2u) << text;
            for (std::uint32_t k = 0; k < 2; ++k)
                EXPECT_EQ(std::bit_cast<std::uint64_t>(root.array->items[k].number),
                          std::bit_cast<std::uint64_t>(expected))
                    << text;
        });
    }
}

// Through the parser: numbers keep their exact values and their kinds.
TEST(JsonNumbers, ParsedNumbersKeepTheirValues) {
    auto json = testing_json::loadJson(
        "{'a':-65.613616999999977,'b':43.420273000000009,'c':0.000001,'d':-0.0,'e':123456789012345678901234.0,"
        "'f':1.7976931348623157e308,'g':2.2250738585072014e-308,'h':4.9e-324,'i':.5,'j':5.,'k':1e-400}");
    const json::Node& root = json->document()->root();
    const double expected[] = {-65.613616999999977,     43.420273000000009, 0.000001, -0.0, 123456789012345678901234.0,
                               1.7976931348623157e308, 2.2250738585072014e-308, 4.9e-324, 0.5, 5.0, 0.0};
    ASSERT_EQ(root.object->size, std::size(expected));
    for (std::uint32_t i = 0; i < root.object->size; ++i) {
        EXPECT_EQ(root.object->items[i].value.kind, json::Kind::Double) << i;
        EXPECT_EQ(root.object->items[i].value.number, expected[i]) << i;
    }
    // Whole doubles beyond the 32-bit range are written so that they read back.
    EXPECT_EQ(testing_json::loadJson("{'a':1e13,'b':2.0}")->mtdToString(), "{\"a\":10000000000000.0,\"b\":2}");
    EXPECT_EQ(testing_json::loadJson("{\"a\":10000000000000.0}")->mtdGetItem("a"), "10000000000000");
}

}  // namespace
}  // namespace zan_pos

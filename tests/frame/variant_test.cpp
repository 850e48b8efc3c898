/*
 * Checks Variant's conversions: the text written for each kind, the numbers read from text and
 * doubles with half-to-even rounding and range checks, and the AutomationError number each failed
 * conversion raises.
 */
#include <gtest/gtest.h>

#include "frame/automation_error.h"
#include "frame/variant.h"

namespace zan_pos {
namespace {

// Returns the number of the AutomationError that f raises, or 0 if none is raised, so an
// unexpected success fails against the expected number.
std::int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

TEST(Variant, TextConversions) {
    struct Case {
        Variant value;
        std::string text;
    };
    // Empty writes as "" and booleans as True or False. Whole doubles have no point, 0.1 + 0.2
    // shows as 0.3, 1e20 appears in E form and negative zero as 0. 1318895999 seconds reads as
    // 17/10/2011 23:59:59.
    const Case cases[] = {
        {Variant(), ""},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(std::int16_t{-7}), "-7"},
        {Variant(2147483647), "2147483647"},
        {Variant(1250.0), "1250"},
        {Variant(2.5), "2.5"},
        {Variant(0.1 + 0.2), "0.3"},
        {Variant(1e20), "1E+20"},
        {Variant(-0.0), "0"},
        {Variant(Date::fromSeconds(1318895999)), "17/10/2011 23:59:59"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.toText(), c.text);
}

TEST(Variant, NumericConversionsRoundHalfToEvenAndCheckRange) {
    // Surrounding blanks are ignored. 2.5 rounds to 2 and 3.5 to 4, "True" converts to -1, and "0"
    // is false.
    EXPECT_EQ(Variant(" 42 ").toI4(), 42);
    EXPECT_EQ(Variant(2.5).toI2(), 2);
    EXPECT_EQ(Variant(3.5).toI2(), 4);
    EXPECT_EQ(Variant("-3").toI2(), -3);
    EXPECT_EQ(Variant("True").toI4(), -1);
    EXPECT_TRUE(Variant("true").toBool());
    EXPECT_FALSE(Variant("0").toBool());
    EXPECT_DOUBLE_EQ(Variant("1e3").toDouble(), 1000.0);

    // 32768 is one past int16's maximum, and eleven digits exceed int32. Trailing letters, empty
    // text and "nan" are type mismatches. A null has no text, and a number is no object.
    EXPECT_EQ(errorOf([] { Variant(32768).toI2(); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { Variant("12345678901").toI4(); }), err::kOverflow);
    EXPECT_EQ(errorOf([] { Variant("12abc").toI4(); }), err::kTypeMismatch);
    EXPECT_EQ(errorOf([] { Variant("").toI4(); }), err::kTypeMismatch);
    EXPECT_EQ(errorOf([] { Variant("nan").toDouble(); }), err::kTypeMismatch);
    EXPECT_EQ(errorOf([] { Variant::null().toText(); }), err::kInvalidUseOfNull);
    EXPECT_EQ(errorOf([] { Variant(1).toObject(); }), err::kObjectRequired);
}

TEST(Variant, DatesReadBackFromTheirText) {
    const Date d = Date::fromSeconds(1318895999);
    // The text toText writes reads back to the same date, while day 32 of month 13 is refused.
    EXPECT_EQ(Variant(Variant(d).toText()).toDate(), d);
    EXPECT_EQ(errorOf([] { Variant("32/13/2011").toDate(); }), err::kTypeMismatch);
}

}  // namespace
}  // namespace zan_pos

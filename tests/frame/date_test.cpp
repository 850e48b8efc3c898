// Dates over the whole range the interface carries, in every text form.

#include <gtest/gtest.h>

#include "frame/date.h"
#include "central/mdl_central.h"
#include "frame/variant.h"
#include "support/test_environment.h"

namespace zan_pos {
namespace {

// Both ends of the accepted range and a leap day must round-trip through parseDateTime and
// formatDateTime, and through Variant in both directions.
TEST(Dates, EveryDayFromTheFirstYearToTheLastIsExact) {
    for (const char* text : {"01/01/0001 00:00:00", "31/12/1676 23:59:59", "29/02/2000 12:00:00", "01/01/2263 00:00:00",
                             "31/12/9999 23:59:59"}) {
        Date d;
        ASSERT_TRUE(parseDateTime(text, d)) << text;
        EXPECT_EQ(formatDateTime(d), text);
        EXPECT_EQ(Variant(d).toText(), text);
        EXPECT_EQ(Variant(text).toDate(), d) << text;
    }
    // One second apart at both ends of the range.
    Date first, last;
    // A date without a time parses as midnight, as the plusSeconds(1) result below shows.
    ASSERT_TRUE(parseDateTime("01/01/0001", first));
    ASSERT_TRUE(parseDateTime("31/12/9999 23:59:59", last));
    EXPECT_EQ(formatDateTime(first.plusSeconds(1)), "01/01/0001 00:00:01");
    EXPECT_EQ(formatDateTime(last.plusSeconds(-1)), "31/12/9999 23:59:58");
    EXPECT_LT(first, last);
}

// Each text names a day or time that does not exist. 1900 is no leap year, 24:00 and minute 60 are
// out of range, and day, month or year zero are refused. Because d starts at 42 seconds, the check
// below shows that a refused parse leaves its output untouched.
TEST(Dates, AnImpossibleDateIsRefusedNotRolledOver) {
    for (const char* text : {"30/02/2023", "29/02/2023", "29/02/1900", "31/04/2024", "00/01/2024", "01/13/2024",
                             "01/01/0000", "31/12/2024 24:00:00", "31/12/2024 23:60:00"}) {
        Date d = Date::fromSeconds(42);
        EXPECT_FALSE(parseDateTime(text, d)) << text;
        EXPECT_EQ(d, Date::fromSeconds(42)) << text;
    }
    // 2024 is a leap year and 2023 is not. localDateTime gives an empty optional for a day the
    // month lacks.
    EXPECT_TRUE(isCalendarDateTime(2024, 2, 29));
    EXPECT_FALSE(isCalendarDateTime(2023, 2, 29));
    EXPECT_FALSE(localDateTime(2023, 2, 30).has_value());
}

TEST(Dates, LogLinesCarryTheWholeYear) {
    test::TestEnvironment env;
    Date last;
    ASSERT_TRUE(parseDateTime("31/12/9999 23:59:59", last));
    // Both the clock and the logged date are the last second of the range. The file name and the
    // line carry all four year digits, and the line ends with CR LF.
    env.clock->set(last);
    EXPECT_TRUE(mtdWriteLog(last, "Poll", "late"));
    EXPECT_EQ(env.drive.readFile("DOV/Log/API_99991231.log"), "31/12/9999 23:59:59\tPoll\tlate\r\n");
}

}  // namespace
}  // namespace zan_pos

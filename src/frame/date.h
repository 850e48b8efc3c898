#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zan_pos {

// A point in time as the automation interface carries it, to the second.
// Shown in the workstation's local time. Whole seconds in 64 bits hold every
// date from 0001-01-01 to 9999-12-31 exactly (a nanosecond clock would not:
// it ends before 1677 and after 2262).
struct Date {
    using Seconds = std::chrono::time_point<std::chrono::system_clock, std::chrono::seconds>;
    Seconds time{};

    static Date fromSeconds(std::int64_t secondsSinceEpoch);
    std::int64_t seconds() const;
    Date plusSeconds(std::int64_t n) const;

    auto operator<=>(const Date&) const = default;
};

// The earliest and latest years a date may have.
inline constexpr int kFirstYear = 1;
inline constexpr int kLastYear = 9999;

// Whether the parts name a real calendar day and time of day (years 1 to
// 9999, 29 February only in leap years, hours 0-23, minutes and seconds
// 0-59).
bool isCalendarDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The date of a local calendar day and time of day; nullopt for parts that
// name no real day or time (never rolled over into the next month).
std::optional<Date> localDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// "DD/MM/YYYY HH:mm:ss" in local time: the form of log lines, of the deduct
// journal and of a date's default text conversion.
std::string formatDateTime(Date d);

// "YYYYMMDD" in local time, as the daily log file names carry it.
std::string formatYearMonthDay(Date d);

// Reads "DD/MM/YYYY HH:mm:ss" or "DD/MM/YYYY" (local time); false if the text
// is not such a date or names no real day.
bool parseDateTime(std::string_view text, Date& out);

}  // namespace zan_pos

/*
 * Converts between Date, a count of whole seconds since the epoch, and local calendar parts.
 * localDateTime checks the parts with isCalendarDateTime before std::mktime, so mktime never rolls
 * an overflowing day or month into the next. The two formatters split a Date with localtime_r.
 * parseDateTime reads the text with sscanf and builds the Date through localDateTime, so it
 * rejects the same impossible days.
 */
#include "frame/date.h"

#include <cstdio>
#include <ctime>

namespace zan_pos {

Date Date::fromSeconds(std::int64_t secondsSinceEpoch) { return Date{Seconds(std::chrono::seconds(secondsSinceEpoch))}; }

std::int64_t Date::seconds() const { return time.time_since_epoch().count(); }

Date Date::plusSeconds(std::int64_t n) const { return Date{time + std::chrono::seconds(n)}; }

// Leap years follow the Gregorian rule: 2000 is a leap year and 1900 is not, so 29/02/1900 fails
// while 29/02/2000 passes.
bool isCalendarDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1) return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    // The index month - 1 is in range because month was already checked to lie between 1 and 12.
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<Date> localDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (!isCalendarDateTime(year, month, day, hour, minute, second)) return std::nullopt;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // -1 lets mktime decide from the zone rules whether summer time applies.
    parts.tm_isdst = -1;
    // -1 is also one second before 1970 in UTC; the parts tell the two apart.
    const std::time_t t = std::mktime(&parts);
    if (t == static_cast<std::time_t>(-1) && parts.tm_year != 69) return std::nullopt;
    return Date::fromSeconds(static_cast<std::int64_t>(t));
}

namespace {
std::tm localParts(Date d) {
    const std::time_t t = static_cast<std::time_t>(d.seconds());
    std::tm parts{};
    // localtime_r writes into the caller's struct rather than a shared buffer, so concurrent
    // formatting does not interfere.
    localtime_r(&t, &parts);
    return parts;
}
}  // namespace

std::string formatDateTime(Date d) {
    const std::tm p = localParts(d);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", p.tm_mday, p.tm_mon + 1, p.tm_year + 1900,
                  p.tm_hour, p.tm_min, p.tm_sec);
    return buf;
}

std::string formatYearMonthDay(Date d) {
    const std::tm p = localParts(d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.tm_year + 1900, p.tm_mon + 1, p.tm_mday);
    return buf;
}

bool parseDateTime(std::string_view text, Date& out) {
    const std::string s(text);
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    // n counts the fields read. "05/03/2024" gives 3 and "05/03/2024 14:30:00" gives 6. A stray
    // character after the seconds fills tail, so n is 7 and the text is rejected. "05/03/2024
    // 14:30" gives 5 and "123/03/2024" stops after reading 12, so both are rejected too.
    const int n = std::sscanf(s.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%c", &day, &month, &year, &hour, &minute, &second,
                              &tail);
    if (n != 3 && n != 6) return false;
    const auto date = localDateTime(year, month, day, hour, minute, second);
    if (!date) return false;
    out = *date;
    return true;
}

}  // namespace zan_pos

#pragma once

#include <chrono>
#include <compare>
#include <string>

namespace zan_pos {

// A point in time as the automation interface carries it. Shown in the
// workstation's local time.
struct Date {
    std::chrono::system_clock::time_point time{};

    static Date fromSeconds(std::int64_t secondsSinceEpoch);
    std::int64_t seconds() const;
    Date plusSeconds(std::int64_t n) const;

    auto operator<=>(const Date&) const = default;
};

// "DD/MM/YYYY HH:mm:ss" in local time: the form of log lines, of the deduct
// journal and of a date's default text conversion.
std::string formatDateTime(Date d);

// "YYYYMMDD" in local time, as the daily log file names carry it.
std::string formatYearMonthDay(Date d);

// Reads "DD/MM/YYYY HH:mm:ss" or "DD/MM/YYYY" (local time); false if the text
// is not such a date.
bool parseDateTime(std::string_view text, Date& out);

}  // namespace zan_pos

/*
 * Opens the configured database backend and provides shared helpers that both backends use. The
 * helpers build the masked diagnostic connection text, mask secrets in messages, and turn whole
 * numbers and ISO date text into Variant values. parseIsoDateTime checks the layout itself and
 * hands the date parts to dateTimeValue, which refuses days that do not exist.
 */
#include "platform/db/database.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "platform/db/odbc_database.h"
#include "platform/db/sqlite_database.h"

namespace zan_pos::platform {

std::unique_ptr<Database> openDatabase(const DatabaseOptions& options, const DatabaseLogin& login) {
    switch (options.backend) {
        case DatabaseBackend::SQLite: return openSqliteDatabase(options, login);
        case DatabaseBackend::Odbc: return openOdbcDatabase(options, login);
    }
    // Reached only for a value outside the enum's listed values, since every listed backend
    // returns above.
    throw DatabaseError("unknown database backend");
}

std::string diagnosticConnectionString(const DatabaseLogin& login) {
    return "Data Source=" + login.server + "; Initial Catalog=" + login.database +
           "; Provider=SQLOLEDB.1; UID=" + login.user + "; PWD=****";
}

std::string maskSecret(std::string text, std::string_view secret) {
    if (secret.empty()) return text;
    // The next search starts four characters after the match, just past the inserted "****", so
    // the mask is never searched again. For example secret "ab" in "abab" gives "********".
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
        text.replace(at, secret.size(), "****");
    return text;
}

Variant wholeNumberValue(std::int64_t n) {
    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(n));
    // A double shows 15 digits exactly; a longer number (a card or account
    // number kept as an integer) would lose digits, so it travels as text.
    constexpr std::int64_t kExactInDouble = 999'999'999'999'999;
    // For example 3000000000 is too big for 32 bits and becomes a double. 1000000000000000 has 16
    // digits and becomes the text "1000000000000000".
    if (n >= -kExactInDouble && n <= kExactInDouble) return Variant(static_cast<double>(n));
    return Variant(std::to_string(n));
}

Variant dateTimeValue(int year, int month, int day, int hour, int minute, int second) {
    const std::optional<Date> date = localDateTime(year, month, day, hour, minute, second);
    // For example 2023, 2, 30 gives the error text "not a real date: 2023-02-30 00:00:00".
    if (!date) {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
        throw DatabaseError(std::string("not a real date: ") + text);
    }
    return Variant(*date);
}

namespace {

// Reads exactly `width` digits at `at`; false when they are not there.
bool digits(std::string_view text, std::size_t at, std::size_t width, int& out) {
    if (at + width > text.size()) return false;
    for (std::size_t i = at; i < at + width; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // The digits were checked above, so from_chars cannot fail here and its result is not tested.
    std::from_chars(text.data() + at, text.data() + at + width, out);
    return true;
}

}  // namespace

bool parseIsoDateTime(std::string_view text, Variant& out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The size is checked before text[4], text[7] and text[8] are read. digits checks its own
    // bounds.
    if (!digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, mo) ||
        text[7] != '-' || !digits(text, 8, 2, d))
        return false;
    // A date without a time stays at midnight: "2024-05-01" gives 00:00:00.
    if (text.size() > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || !digits(text, 11, 2, h) || text.size() < 16 ||
            text[13] != ':' || !digits(text, 14, 2, mi))
            return false;
        std::size_t rest = 16;
        if (text.size() > 16) {
            if (text[16] != ':' || !digits(text, 17, 2, s)) return false;
            rest = 19;
            // Fractions of a second are below what a date value holds.
            if (rest < text.size() && text[rest] == '.') {
                ++rest;
                while (rest < text.size() && text[rest] >= '0' && text[rest] <= '9') ++rest;
            }
        }
        // Refuses anything left over, for example a trailing "Z" or a time-zone offset after the
        // seconds.
        if (rest != text.size()) return false;
    }
    out = dateTimeValue(y, mo, d, h, mi, s);
    return true;
}

}  // namespace zan_pos::platform

/*
 * Builds the text the ODBC backend sends: the connection string with each value quoted for the
 * driver's brace rule, and the statement that calls one procedure with one bound parameter. It
 * also names the server dialect from the reported DBMS name and rewrites driver decimal text into
 * one canonical form. Each function works on strings only and throws DatabaseError before anything
 * reaches a driver.
 */
#include "platform/db/odbc_text.h"

#include <algorithm>

#include "frame/text.h"

namespace zan_pos::platform {

namespace {

// Only ASCII letters, digits and "_", with at least one character. A leading digit is accepted.
bool isIdentifier(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

BraceRule braceRuleFor(const DatabaseOptions& options) {
    // A data source names its driver elsewhere: the careful rule.
    if (!options.odbcDsn.empty()) return BraceRule::NoClosingBrace;
    const std::string driver = toLowerAscii(options.odbcDriver);
    // Only a driver name containing both "odbc driver" and "sql server", in any case, gets the
    // doubled-brace rule.
    const bool microsoft = driver.find("odbc driver") != std::string::npos && driver.find("sql server") != std::string::npos;
    return microsoft ? BraceRule::DoubledClosingBrace : BraceRule::NoClosingBrace;
}

std::string odbcValue(std::string_view value, BraceRule rule, std::string_view field) {
    // The NUL check comes first, so a value holding both a NUL and a "}" is reported as holding a
    // NUL.
    if (value.find('\0') != std::string_view::npos)
        throw DatabaseError("the " + std::string(field) + " holds a NUL character");
    if (rule == BraceRule::NoClosingBrace && value.find('}') != std::string_view::npos)
        throw DatabaseError("the " + std::string(field) +
                            " holds \"}\", which this ODBC driver cannot take in a connection string");
    // Example: "p;w}" under the doubled rule becomes "{p;w}}}", and " a" becomes "{ a}". An empty
    // value is written as it is.
    const bool plain = value.find_first_of(";{}=") == std::string_view::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (plain) return std::string(value);
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::string odbcConnectionString(const DatabaseOptions& options, const DatabaseLogin& login) {
    // A driver name is always braced: names such as "PostgreSQL Unicode"
    // hold blanks, and the driver manager reads braces there.
    if (options.odbcDriver.find_first_of(std::string_view("{}\0", 3)) != std::string::npos)
        throw DatabaseError("not an ODBC driver name: " + options.odbcDriver);
    const BraceRule rule = braceRuleFor(options);
    // The string is built in this order: DRIVER or DSN, then SERVER, an optional PORT, DATABASE,
    // UID, PWD and a closing ";". Any value that fails odbcValue throws before the string is
    // complete.
    std::string s = options.odbcDsn.empty() ? "DRIVER={" + options.odbcDriver + "}"
                                            : "DSN=" + odbcValue(options.odbcDsn, rule, "data source name");
    s += ";SERVER=" + odbcValue(login.server, rule, "server name");
    if (!options.port.empty()) s += ";PORT=" + odbcValue(options.port, rule, "port");
    s += ";DATABASE=" + odbcValue(login.database, rule, "database name");
    s += ";UID=" + odbcValue(login.user, rule, "user name");
    s += ";PWD=" + odbcValue(login.password, rule, "password");
    s += ';';
    return s;
}

std::string decimalText(std::string_view driverText) {
    // Example: "-.50" becomes "-0.5", "-0.00" becomes "0", and "1e5" or "+" is returned exactly as
    // given, untrimmed.
    std::string_view t = trimBlanks(driverText);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    const std::size_t point = t.find('.');
    std::string_view whole = t.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
    // Anything but digits around one point is not a decimal: shown as given.
    const auto digitsOnly = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if ((whole.empty() && fraction.empty()) || !digitsOnly(whole) || !digitsOnly(fraction))
        return std::string(driverText);
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    std::string out = whole.empty() ? std::string("0") : std::string(whole);
    if (!fraction.empty()) out += "." + std::string(fraction);
    // The sign is added only after the digits are normalized, so a negative zero loses its "-".
    if (negative && out != "0") out.insert(out.begin(), '-');
    return out;
}

std::optional<ServerDialect> serverDialect(std::string_view dbmsName) {
    const std::string name = toLowerAscii(dbmsName);
    // Names are matched as lowercase substrings, with SQL Server tested first.
    if (name.find("sql server") != std::string::npos) return ServerDialect::SqlServer;
    if (name.find("postgres") != std::string::npos) return ServerDialect::PostgreSQL;
    return std::nullopt;
}

std::string procedureStatement(ServerDialect dialect, std::string_view procedure, std::string_view parameter) {
    // The parameter must be "@" followed by an identifier. The names are checked before being
    // pasted into the statement text, which is the only place they are not bound.
    if (parameter.size() < 2 || parameter[0] != '@' || !isIdentifier(parameter.substr(1)) || !isIdentifier(procedure))
        throw DatabaseError("not a procedure or parameter name: " + std::string(procedure) + " " +
                            std::string(parameter));
    switch (dialect) {
        case ServerDialect::SqlServer:
            return "EXEC " + std::string(procedure) + " " + std::string(parameter) + " = ?";
        case ServerDialect::PostgreSQL:
            // The PostgreSQL form quotes both names, so their case is kept, drops the "@", and
            // passes the value by named argument.
            return "SELECT * FROM \"" + std::string(procedure) + "\"(\"" + std::string(parameter.substr(1)) +
                   "\" => ?)";
    }
    // Reached only for a dialect value outside the enumerators.
    throw DatabaseError("unknown server dialect");
}

}  // namespace zan_pos::platform

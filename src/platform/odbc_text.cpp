/*
 * Builds the texts the ODBC backend sends: the connection string, with each attribute value quoted
 * by odbcValue, and the statement that calls a procedure in the dialect serverDialect finds in the
 * DBMS name. Each function only builds text, and throws DatabaseError on input that could change
 * the meaning of that text.
 */
#include "platform/odbc_text.h"

#include <algorithm>

#include "frame/text.h"

namespace zan_pos::platform {

namespace {

// True only for a non-empty run of ASCII letters, digits and "_"; a leading digit is accepted.
bool isIdentifier(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

std::string odbcValue(std::string_view value) {
    if (value.find('\0') != std::string_view::npos)
        throw DatabaseError("a connection value holds a NUL character");
    // Braces are needed for a separator or brace anywhere, or a blank at either end: "a;b}"
    // becomes "{a;b}}}", " x" becomes "{ x}", and an empty value stays empty.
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
    // A configured DSN wins: with odbcDsn "Shop" the string opens "DSN=Shop" and the driver name,
    // though checked above, is not written.
    std::string s = options.odbcDsn.empty() ? "DRIVER={" + options.odbcDriver + "}"
                                            : "DSN=" + odbcValue(options.odbcDsn);
    s += ";SERVER=" + odbcValue(login.server);
    if (!options.port.empty()) s += ";PORT=" + odbcValue(options.port);
    s += ";DATABASE=" + odbcValue(login.database);
    s += ";UID=" + odbcValue(login.user);
    s += ";PWD=" + odbcValue(login.password);
    s += ';';
    return s;
}

std::optional<ServerDialect> serverDialect(std::string_view dbmsName) {
    const std::string name = toLowerAscii(dbmsName);
    // Matched as lowercase substrings, so "Microsoft SQL Server" maps to SqlServer; a server
    // matching neither gives nullopt.
    if (name.find("sql server") != std::string::npos) return ServerDialect::SqlServer;
    if (name.find("postgres") != std::string::npos) return ServerDialect::PostgreSQL;
    return std::nullopt;
}

std::string procedureStatement(ServerDialect dialect, std::string_view procedure, std::string_view parameter) {
    // Both names are checked before they are pasted into the SQL text, because only the value
    // travels as a bound parameter.
    if (parameter.size() < 2 || parameter[0] != '@' || !isIdentifier(parameter.substr(1)) || !isIdentifier(procedure))
        throw DatabaseError("not a procedure or parameter name: " + std::string(procedure) + " " +
                            std::string(parameter));
    switch (dialect) {
        case ServerDialect::SqlServer:
            return "EXEC " + std::string(procedure) + " " + std::string(parameter) + " = ?";
        case ServerDialect::PostgreSQL:
            // PostgreSQL gets the parameter without its "@" in named notation, both names quoted
            // so their case is kept: "@Portion" becomes "Portion" => ?.
            return "SELECT * FROM \"" + std::string(procedure) + "\"(\"" + std::string(parameter.substr(1)) +
                   "\" => ?)";
    }
    // Reached only for a dialect value outside the enumerators.
    throw DatabaseError("unknown server dialect");
}

}  // namespace zan_pos::platform

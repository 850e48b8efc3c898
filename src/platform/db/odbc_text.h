#pragma once

// The texts the ODBC backend sends: the connection string and the statement
// that calls a procedure. Kept apart from the driver calls so that their
// exact form can be checked without a server.

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/database.h"

namespace zan_pos::platform {

// How a driver reads a value in braces. Every driver here takes "{...}" as
// one value, semicolons and equal signs included; they differ on "}" inside
// it. Microsoft's drivers read "}}" as one "}". FreeTDS ends the value at the
// first "}" (so "{a}};PORT=1" would add an attribute), and psqlODBC refuses
// "}}" outright: for those, and for a driver not known here, a value holding
// "}" cannot be carried at all.
enum class BraceRule { NoClosingBrace, DoubledClosingBrace };
BraceRule braceRuleFor(const DatabaseOptions& options);

// One attribute value of a connection string, `field` naming it in an error.
// A value holding ";", "=", "{", "}" or an outer blank is wrapped in braces,
// so that it cannot end early or add an attribute; any other value is
// written as it is (some drivers keep the braces of a plain value as part of
// it). Throws DatabaseError, before anything is sent, for a value holding a
// NUL character or a "}" the driver cannot carry; the error names the field,
// never the value.
std::string odbcValue(std::string_view value, BraceRule rule, std::string_view field);

// "DRIVER={FreeTDS};SERVER=SRV;DATABASE=DB;UID=U;PWD=P;" (DSN= in
// place of DRIVER= when a data source is configured; PORT= after SERVER=
// when a port is). Holds the password: it goes to the driver and nowhere else.
// Throws DatabaseError for a value the driver cannot carry.
std::string odbcConnectionString(const DatabaseOptions& options, const DatabaseLogin& login);

// The text of an exact decimal as a driver hands it ("0.00", ".5", "-.5",
// "12.3400"), in the form every backend shows: a leading zero, no trailing
// zeros of the scale, no "-" before zero ("0", "0.5", "-0.5", "12.34").
std::string decimalText(std::string_view driverText);

// The servers whose procedure-call form we know, from the DBMS name the
// driver reports (SQL_DBMS_NAME).
enum class ServerDialect { SqlServer, PostgreSQL };
std::optional<ServerDialect> serverDialect(std::string_view dbmsName);

// The statement that runs `procedure` with its one parameter bound to "?":
//  SQL Server:  EXEC sp_GetFloor @Portion = ?
//  PostgreSQL:  SELECT * FROM "sp_GetFloor"("Portion" => ?)
// Procedure and parameter names are the component's own; anything but
// letters, digits and "_" (after the parameter's "@") is refused with
// DatabaseError.
std::string procedureStatement(ServerDialect dialect, std::string_view procedure, std::string_view parameter);

}  // namespace zan_pos::platform

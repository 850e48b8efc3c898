#pragma once

// The texts the ODBC backend sends: the connection string and the statement
// that calls a procedure. Kept apart from the driver calls so that their
// exact form can be checked without a server.

#include <optional>
#include <string>
#include <string_view>

#include "platform/database.h"

namespace zan_pos::platform {

// One attribute value of a connection string. A value holding ";", "=",
// "{", "}" or an outer blank is wrapped in braces with each "}" doubled, so
// that it cannot end early or add an attribute; any other value is written
// as it is (some drivers keep the braces of a plain value as part of it).
// Throws DatabaseError for a value holding a NUL character.
std::string odbcValue(std::string_view value);

// "DRIVER={FreeTDS};SERVER=SRV;DATABASE=DB;UID=U;PWD=P;" (DSN= in
// place of DRIVER= when a data source is configured; PORT= after SERVER=
// when a port is). Holds the password: it goes to the driver and nowhere else.
std::string odbcConnectionString(const DatabaseOptions& options, const DatabaseLogin& login);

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

#pragma once

#include <memory>

#include "platform/db/database.h"

namespace zan_pos::platform {

// A database server through the ODBC driver manager: the driver (or data
// source) from the options, server, database, user and password from the
// login. The procedure-call form follows the DBMS the driver reports.
std::unique_ptr<Database> openOdbcDatabase(const DatabaseOptions& options, const DatabaseLogin& login);

}  // namespace zan_pos::platform

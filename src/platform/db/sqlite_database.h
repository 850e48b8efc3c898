#pragma once

#include <memory>

#include "platform/db/database.h"

namespace zan_pos::platform {

// The embedded database: an SQLite file whose table "procedures" holds each
// stored procedure as a row (name, body), the body being one SQL statement
// that uses the procedure's own named parameters ("@Portion"). Values are
// bound to those parameters by name, never written into the text.
//
// The file is login.database: a path as the settings write it (Windows-style
// or POSIX); a bare name is looked up in the component's folder
// C:\DOV\ZAN_POS. The file must exist.
std::unique_ptr<Database> openSqliteDatabase(const DatabaseOptions& options, const DatabaseLogin& login);

}  // namespace zan_pos::platform

#pragma once

// Section [HABITRA_SETTINGS] of setting.ini: where photos go and which
// database the look-ups run on.

#include <string_view>

#include "platform/db/database.h"

namespace zan_pos::habitra {

inline constexpr std::string_view kSection = "HABITRA_SETTINGS";
// The folder that receives the photo file "temp".
inline constexpr std::string_view kImagePath = "ImagePath";
// "SQLite" (the default) or "ODBC".
inline constexpr std::string_view kBackend = "Backend";
// The ODBC driver's name (default FreeTDS), or a data source name instead.
inline constexpr std::string_view kDriver = "Driver";
inline constexpr std::string_view kDsn = "DSN";
// The server's port, when not the driver's default.
inline constexpr std::string_view kPort = "Port";
// Seconds a connection attempt may take (default 15).
inline constexpr std::string_view kConnectTimeout = "ConnectTimeout";

// The options the settings give, read afresh for every look-up. Throws
// std::invalid_argument for a backend or time-out that makes no sense.
platform::DatabaseOptions readDatabaseOptions();

}  // namespace zan_pos::habitra

/*
 * Turns the [HABITRA_SETTINGS] section into database options. The backend name picks SQLite (also
 * when it is blank) or ODBC, and only ODBC reads the driver, data source name and port. A connect
 * time-out written as text is checked and then stored in seconds. Any setting that cannot be used
 * throws std::invalid_argument instead of falling back to a default.
 */
#include "residents/habitra_settings.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "central/mdl_central.h"
#include "frame/text.h"

namespace zan_pos::habitra {

namespace {

// Upper bound in seconds for the connect time-out; the error message repeats it as text, so the
// two must change together.
constexpr long kLongestConnectTimeout = 3600;

}  // namespace

platform::DatabaseOptions readDatabaseOptions() {
    platform::DatabaseOptions options;
    const std::string backend = readSetting(kSection, kBackend);
    if (backend.empty() || equalsNoCase(backend, "SQLite")) {
        options.backend = platform::DatabaseBackend::SQLite;
    } else if (equalsNoCase(backend, "ODBC")) {
        options.backend = platform::DatabaseBackend::Odbc;
    } else {
        throw std::invalid_argument("unknown database backend " + backend);
    }
    if (options.backend == platform::DatabaseBackend::Odbc) {
        // A blank driver setting leaves the options' own driver in place instead of clearing it.
        if (std::string driver = readSetting(kSection, kDriver); !driver.empty()) options.odbcDriver = std::move(driver);
        options.odbcDsn = readSetting(kSection, kDsn);
        options.port = readSetting(kSection, kPort);
    }
    if (const std::string timeout = readSetting(kSection, kConnectTimeout); !timeout.empty()) {
        long seconds = 0;
        // from_chars must consume the whole text: "15s" stops at 's' and fails the end check, "0"
        // and "4000" fail the range, and a leading '+' or blank is rejected by from_chars itself.
        const auto [end, ec] = std::from_chars(timeout.data(), timeout.data() + timeout.size(), seconds);
        if (ec != std::errc() || end != timeout.data() + timeout.size() || seconds < 1 || seconds > kLongestConnectTimeout)
            throw std::invalid_argument("connect time-out must be 1 to 3600 seconds, not " + timeout);
        options.connectTimeout = std::chrono::seconds(seconds);
    }
    return options;
}

}  // namespace zan_pos::habitra

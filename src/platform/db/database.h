#pragma once

// The database the resident look-ups run their stored procedures on. Each
// call opens a connection, runs one procedure with one named parameter and
// closes it again; the rows come back as a record set that lives on after
// the connection has closed.
//
// Two backends: an SQLite file (the embedded default, each procedure a row of
// SQL text), and a database server reached through ODBC (SQL Server or
// PostgreSQL, told apart by the DBMS name the driver reports).

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/date.h"
#include "frame/variant.h"
#include "platform/db/record_set.h"

namespace zan_pos::platform {

enum class DatabaseBackend { SQLite, Odbc };

// Which backend, and how the ODBC backend finds its driver.
struct DatabaseOptions {
    DatabaseBackend backend = DatabaseBackend::SQLite;
    // The ODBC driver's name in odbcinst.ini; a data source name wins over it.
    std::string odbcDriver = "FreeTDS";
    std::string odbcDsn;
    // The server's port; empty for the driver's own default.
    std::string port;
    // How long a connection attempt may take before it fails.
    std::chrono::seconds connectTimeout{15};
};

// What the caller knows about the database. For SQLite the database name is
// the file and the other three are not used. The password is plain text.
struct DatabaseLogin {
    std::string server;
    std::string database;
    std::string user;
    std::string password;
};

// One stored procedure with its one named parameter ("@Portion").
struct ProcedureCall {
    std::string_view procedure;
    std::string_view parameter;
    std::string_view value;
    std::chrono::seconds timeout{3600};
};

// A failure to connect or to run a procedure. Its text never holds the
// password: the backends build it from the masked diagnostics form.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Database {
public:
    virtual ~Database() = default;
    // The procedure's rows, read to the end and detached from the
    // connection. Throws DatabaseError.
    virtual std::shared_ptr<RecordSet> runProcedure(const ProcedureCall& call) = 0;
};

// Connects; throws DatabaseError when the database cannot be reached or the
// login is refused.
std::unique_ptr<Database> openDatabase(const DatabaseOptions& options, const DatabaseLogin& login);

// The connection as it is shown for diagnostics, in the classic form
// "Data Source=SRV; Initial Catalog=DB; Provider=SQLOLEDB.1; UID=U; PWD=****":
// never the password itself.
std::string diagnosticConnectionString(const DatabaseLogin& login);

// `text` with every occurrence of `secret` masked: driver messages may echo
// what they were given.
std::string maskSecret(std::string text, std::string_view secret);

// ---- values as both backends hand them over ---------------------------------

// A whole number: a 32-bit one when it fits, else a double while that holds
// every digit (15), else its decimal text (the record set model has no wider
// integer).
Variant wholeNumberValue(std::int64_t n);
// A date and time of day as the database holds it, read as local time.
// Throws DatabaseError for parts that name no real day (2023-02-30) or lie
// outside the years 1 to 9999: such a value is never rolled over.
Variant dateTimeValue(int year, int month, int day, int hour, int minute, int second);
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (or with "T"); false for text
// of any other form, DatabaseError (as above) for text of this form that
// names no real date.
bool parseIsoDateTime(std::string_view text, Variant& out);

}  // namespace zan_pos::platform

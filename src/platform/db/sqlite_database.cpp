/*
 * Opens an SQLite file as a Database and runs a named stored procedure from it. The procedure's
 * SQL body is read from a table in the same file, prepared as exactly one statement, given the
 * call's one text value by parameter name, and stepped to its end. Every row is read into memory
 * and returned as a MemoryRecordSet, each value typed from its storage class and its column's
 * declared type. Each object keeps one connection, and deadline_ is the state the progress
 * callback shares with the running call.
 */
#include "platform/db/sqlite_database.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "frame/text.h"
#include "platform/files/paths.h"
#include "platform/files/settings.h"

namespace zan_pos::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The table a database keeps its procedures in.
constexpr const char* kFindProcedure = "SELECT body FROM procedures WHERE name = ?1 COLLATE NOCASE";
// How many virtual-machine steps pass between two looks at the clock.
constexpr int kTimeoutCheckSteps = 10000;

// A leading slash or backslash, or a drive letter and colon such as "C:", makes a name absolute;
// "pos.db" and "data/pos.db" are not.
bool isAbsolute(std::string_view name) {
    return !name.empty() &&
           (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':'));
}

// A relative name is joined to Settings::kFolder by plain concatenation, so the folder text must
// supply any separator.
std::filesystem::path databaseFile(std::string_view name) {
    if (name.empty()) throw DatabaseError("no database file given");
    if (isAbsolute(name)) return Paths::toHost(name);
    return Paths::toHost(std::string(Settings::kFolder) + std::string(name));
}

// Finalizes on every exit path, including throws; sqlite3_finalize accepts the null handle left by
// a failed or empty prepare.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// Column types as the table declares them: dates are kept as ISO text and
// truth values as 0 and 1, so the declared type says what they are.
enum class Declared { Other, Date, Boolean };

// Matches substrings case-insensitively: "DATETIME" and "TIMESTAMP" give Date, "BOOLEAN" gives
// Boolean, "bit" only when exact, and "VARCHAR(10)" gives Other. Result columns that are
// expressions have no declared type and give Other.
Declared declaredType(const char* decltype_) {
    if (!decltype_) return Declared::Other;
    const std::string t = toLowerAscii(decltype_);
    if (t.find("date") != std::string::npos || t.find("timestamp") != std::string::npos) return Declared::Date;
    if (t.find("bool") != std::string::npos || t == "bit") return Declared::Boolean;
    return Declared::Other;
}

Variant columnValue(sqlite3_stmt* stmt, int column, Declared declared) {
    // The storage class belongs to each value, not to the column, so one column may return mixed
    // kinds across rows; SQLITE_TEXT falls to the default branch.
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL: return Variant::null();
        case SQLITE_INTEGER: {
            const sqlite3_int64 n = sqlite3_column_int64(stmt, column);
            // Declared-boolean integers become true for any nonzero value, so 2 reads as true.
            if (declared == Declared::Boolean) return Variant(n != 0);
            return wholeNumberValue(n);
        }
        case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt, column));
        case SQLITE_BLOB: {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
            return Variant(Bytes(p, p + sqlite3_column_bytes(stmt, column)));
        }
        default: {
            // The text is fetched before its byte count, the order SQLite requires so the count
            // matches the converted text.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            std::string_view text(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
            Variant date;
            // A declared date column whose text does not parse as ISO date-time is returned as
            // text.
            if (declared == Declared::Date && parseIsoDateTime(text, date)) return date;
            return Variant(text);
        }
    }
}

class SqliteDatabase final : public Database {
public:
    // The login's database name is resolved to a file before opening, so an empty name throws
    // before any handle exists.
    SqliteDatabase(const DatabaseOptions& options, const DatabaseLogin& login) : file_(databaseFile(login.database)) {
        // Read-write without create: a missing file is a failure, as a
        // missing database is on a server.
        const int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // sqlite3_open_v2 usually returns a handle even on failure, and that handle's message
            // is more specific; it still has to be closed.
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw DatabaseError("cannot open the database " + file_.string() + ": " + why);
        }
        // sqlite3_busy_timeout takes milliseconds, hence count times 1000: a count of 5 waits up
        // to 5000 ms on a locked file before failing.
        sqlite3_busy_timeout(db_, static_cast<int>(options.connectTimeout.count() * 1000));
        sqlite3_extended_result_codes(db_, 1);
    }
    ~SqliteDatabase() override { sqlite3_close(db_); }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    std::shared_ptr<RecordSet> runProcedure(const ProcedureCall& call) override {
        const std::string body = procedureBody(call.procedure);

        Statement stmt;
        const char* tail = nullptr;
        check(sqlite3_prepare_v2(db_, body.c_str(), static_cast<int>(body.size()), &stmt.handle, &tail),
              "procedure " + std::string(call.procedure));
        // A body that is empty or only whitespace or comments prepares successfully but yields no
        // statement.
        if (!stmt.handle) fail("procedure " + std::string(call.procedure) + " is empty");
        // Only whitespace and semicolons may follow the first statement: "SELECT 1; ;" passes,
        // while "SELECT 1; SELECT 2" fails, as does a trailing comment.
        for (; tail && *tail; ++tail)
            if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
                fail("procedure " + std::string(call.procedure) + " holds more than one statement");
        bindParameter(stmt.handle, call);

        // The deadline is stored before the handler is installed because the callback reads
        // deadline_ through this.
        deadline_ = Clock::now() + call.timeout;
        sqlite3_progress_handler(db_, kTimeoutCheckSteps, &SqliteDatabase::pastDeadline, this);
        auto rows = readRows(stmt.handle, call.procedure);
        // Removing the handler keeps later statements on this connection, such as the next
        // procedure lookup, from being interrupted.
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        return rows;
    }

private:
    // Every error names the database file.
    [[noreturn]] void fail(const std::string& what) const { throw DatabaseError(what + " (" + file_.string() + ")"); }

    // Only SQLITE_OK counts as success, so step results are checked separately.
    void check(int rc, const std::string& what) const {
        if (rc != SQLITE_OK) fail(what + ": " + sqlite3_errmsg(db_));
    }

    std::string procedureBody(std::string_view name) const {
        Statement find;
        // The name is bound as a parameter and matched case-insensitively; only the first matching
        // row is used.
        check(sqlite3_prepare_v2(db_, kFindProcedure, -1, &find.handle, nullptr), "reading the procedures");
        sqlite3_bind_text(find.handle, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(find.handle);
        // SQLITE_DONE on the first step means no row matched.
        if (rc == SQLITE_DONE) fail("could not find stored procedure " + std::string(name));
        if (rc != SQLITE_ROW) fail("reading the procedures: " + std::string(sqlite3_errmsg(db_)));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(find.handle, 0));
        // A NULL body becomes empty text, which runProcedure then reports as an empty procedure.
        return text ? text : "";
    }

    // The procedure's parameters are its named ones; the call must supply
    // each of them, and may supply no other.
    void bindParameter(sqlite3_stmt* stmt, const ProcedureCall& call) const {
        // SQLite gives a repeated name a single index, so "@Portion" used twice binds once. Names
        // include their prefix character, so call.parameter is compared with it.
        bool bound = false;
        const int count = sqlite3_bind_parameter_count(stmt);
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(stmt, i);
            if (!name) fail("procedure " + std::string(call.procedure) + " uses an unnamed parameter");
            if (!equalsNoCase(name, call.parameter))
                fail("procedure " + std::string(call.procedure) + " expects parameter " + name +
                     ", which was not supplied");
            check(sqlite3_bind_text(stmt, i, call.value.data(), static_cast<int>(call.value.size()), SQLITE_TRANSIENT),
                  "binding " + std::string(call.parameter));
            bound = true;
        }
        // A procedure with no parameters fails here as well.
        if (!bound)
            fail("procedure " + std::string(call.procedure) + " has no parameter named " + std::string(call.parameter));
    }

    std::shared_ptr<RecordSet> readRows(sqlite3_stmt* stmt, std::string_view procedure) const {
        // Field definitions and declared types are taken once, before stepping, and are reused for
        // every row.
        const int columns = sqlite3_column_count(stmt);
        std::vector<FieldDefinition> fields;
        std::vector<Declared> declared;
        for (int c = 0; c < columns; ++c) {
            fields.push_back(FieldDefinition{sqlite3_column_name(stmt, c), ado::kTypeVariant, 0, ado::kFieldIsNullable});
            declared.push_back(declaredType(sqlite3_column_decltype(stmt, c)));
        }
        std::vector<std::vector<Variant>> rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                // The progress handler's interrupt surfaces as SQLITE_INTERRUPT, which is reported
                // as a timeout.
                if (rc == SQLITE_INTERRUPT) fail("procedure " + std::string(procedure) + " timed out");
                fail("procedure " + std::string(procedure) + ": " + sqlite3_errmsg(db_));
            }
            std::vector<Variant> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) row.push_back(columnValue(stmt, c, declared[static_cast<std::size_t>(c)]));
            rows.push_back(std::move(row));
        }
        return std::make_shared<MemoryRecordSet>(std::move(fields), std::move(rows));
    }

    // SQLite calls this every kTimeoutCheckSteps virtual-machine steps, and a nonzero return
    // aborts the statement.
    static int pastDeadline(void* self) { return Clock::now() > static_cast<SqliteDatabase*>(self)->deadline_ ? 1 : 0; }

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    Clock::time_point deadline_{};
};

}  // namespace

// The returned connection is open, and construction throws DatabaseError when the file cannot be
// opened.
std::unique_ptr<Database> openSqliteDatabase(const DatabaseOptions& options, const DatabaseLogin& login) {
    return std::make_unique<SqliteDatabase>(options, login);
}

}  // namespace zan_pos::platform

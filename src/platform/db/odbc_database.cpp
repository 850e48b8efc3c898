/*
 * Opens one connection through the ODBC driver manager and runs single-parameter stored procedures
 * on it, returning each answer as an in-memory record set. The constructor allocates the
 * environment handle and then the connection handle, connects, and then picks the call dialect
 * from the DBMS name the driver reports. Each runProcedure call then works on its own statement
 * handle. It binds the value as UTF-16, executes, skips leading results that have no columns, and
 * copies every row into a MemoryRecordSet. Any driver failure goes through fail, which throws
 * DatabaseError with the driver's diagnostics, masking the password in them.
 */
#include "platform/db/odbc_database.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/text.h"
#include "platform/db/odbc_text.h"
#include "platform/crypto/password_cipher.h"

namespace zan_pos::platform {

namespace {

// ---- UTF-8 <-> UTF-16: the wide forms the drivers take and give ---------

std::u16string toUtf16(std::string_view s) {
    // An n-byte UTF-8 sequence yields at most n UTF-16 units, and four bytes give a surrogate
    // pair, so s.size() is an upper bound.
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // A stray continuation byte, or a lead byte whose sequence runs past the end, becomes one
        // U+FFFD and decoding resumes at the next byte. Continuation bytes are masked, not
        // checked.
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
            // Example: "é" is C3 A9, giving (0x03 << 6) | 0x29 = 0xE9.
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < s.size()) {
            cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = 4;
        }
        // Example: U+1F600 becomes 0xF600 after the subtraction, then the high unit is 0xD800 +
        // 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

// The thresholds 0x80, 0x800 and 0x10000 choose a one-, two-, three- or four-byte form. The lead
// byte carries the top bits, and each following byte carries six bits under a 10 prefix.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// n counts UTF-16 units, not bytes. Reserving n is only a starting size, because units above 0x7F
// take two or three bytes.
std::string toUtf8(const SQLWCHAR* p, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = p[i];
        // A high unit followed by a low unit is joined into one code point, and ++i consumes the
        // low one. Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[++i] - 0xDC00);
        appendUtf8(out, cp);
    }
    return out;
}

// A 4-byte real holds about 7 significant digits; the double read from
// those digits shows what the column holds (0.1, not 0.100000001490116).
double singleToDouble(float f) {
    char text[32];
    // %G drops trailing zeros, so 0.1f, which widens to 0.100000001490116, prints as "0.1" and
    // strtod returns 0.1.
    std::snprintf(text, sizeof text, "%.7G", static_cast<double>(f));
    return std::strtod(text, nullptr);
}

// ---- handles and diagnostics ----------------------------------------------

class Handle {
public:
    // The handle is allocated at construction and throws if allocation fails, so no Handle object
    // ever holds an unallocated value. The destructor frees it, and copying is deleted so each
    // handle is freed exactly once.
    Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) throw DatabaseError("cannot allocate an ODBC handle");
    }
    ~Handle() { SQLFreeHandle(type_, handle_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }

private:
    SQLSMALLINT type_;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The driver's messages for the last call on `h`, "[SQLSTATE] text; ...".
std::string diagnostics(const Handle& h) {
    std::string out;
    // Diagnostic records are numbered from 1. The loop stops at the first record SQLGetDiagRec
    // does not return, which is the first call when there are none.
    for (SQLSMALLINT record = 1;; ++record) {
        // Five SQLSTATE characters plus the terminator. A longer driver message is cut to fit the
        // 1024-byte buffer.
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(h.type(), h.get(), record, state, &native, message, sizeof message, &length)))
            break;
        if (!out.empty()) out += "; ";
        out += "[" + std::string(reinterpret_cast<char*>(state)) + "] " + reinterpret_cast<char*>(message);
    }
    return out.empty() ? "no detail from the driver" : out;
}

class OdbcDatabase final : public Database {
public:
    OdbcDatabase(const DatabaseOptions& options, const DatabaseLogin& login)
        : dbc_(env_), password_{login.password}, shown_(diagnosticConnectionString(login)) {
        // An unreachable server fails after this long instead of hanging.
        SQLSetConnectAttr(dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(options.connectTimeout.count())), 0);

        // This text holds the password in clear. It is wiped right after the connect call, whether
        // or not the call succeeded, and before fail can throw.
        std::string text = odbcConnectionString(options, login);
        const SQLRETURN rc = SQLDriverConnect(dbc_.get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                              static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                              SQL_DRIVER_NOPROMPT);
        wipeSecret(text);
        if (!SQL_SUCCEEDED(rc)) fail("cannot connect", dbc_.handle);
        // Set only after a successful connect, so Connection's destructor disconnects only a live
        // link. If a later step here throws, dbc_ is disconnected before its handle is freed.
        dbc_.connected = true;

        SQLCHAR name[256] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetInfo(dbc_.get(), SQL_DBMS_NAME, name, sizeof name, &length)))
            fail("cannot read the DBMS name", dbc_.handle);
        // Only names containing "sql server" or "postgres" are accepted. Any other server is
        // refused here rather than on its first procedure call.
        const auto dialect = serverDialect(reinterpret_cast<char*>(name));
        if (!dialect)
            throw DatabaseError("no known way to call procedures on " + std::string(reinterpret_cast<char*>(name)) +
                                " (" + shown_ + ")");
        dialect_ = *dialect;

        // Each look-up reads committed data only.
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_TXN_ISOLATION,
                                             reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0)))
            fail("cannot set the isolation level", dbc_.handle);
    }

    OdbcDatabase(const OdbcDatabase&) = delete;
    OdbcDatabase& operator=(const OdbcDatabase&) = delete;

    std::shared_ptr<RecordSet> runProcedure(const ProcedureCall& call) override {
        // The statement handle is local, so it is freed on every return and every throw, after the
        // rows have been copied out.
        Handle stmt(SQL_HANDLE_STMT, dbc_.get());
        SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(call.timeout.count())), 0);

        // procedureStatement checks both names and throws before anything is bound or sent.
        std::string text = procedureStatement(dialect_, call.procedure, call.parameter);
        // The driver reads this bound buffer and its length at execution time, so value and
        // valueBytes must stay alive until SQLExecDirect returns. They are locals of this call.
        std::u16string value = toUtf16(call.value);
        SQLLEN valueBytes = static_cast<SQLLEN>(value.size() * sizeof(char16_t));
        // The column size is in characters, not bytes, and never zero, so an empty value still
        // declares a one-character column while valueBytes is 0.
        const SQLULEN columnSize = std::max<SQLULEN>(1, value.size());
        if (!SQL_SUCCEEDED(SQLBindParameter(stmt.get(), 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, columnSize, 0,
                                            value.data(), valueBytes, &valueBytes)))
            fail("cannot bind " + std::string(call.parameter), stmt);

        // Only the parameter is wide. The statement text is ASCII by construction, so it goes
        // through the narrow entry point as a terminated string.
        const SQLRETURN rc = SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
        // Executing with no result at all gives an open record set with no fields, at both EOF and
        // BOF.
        if (rc == SQL_NO_DATA) return emptyResult();
        if (!SQL_SUCCEEDED(rc)) fail("procedure " + std::string(call.procedure), stmt);

        // Row counts may come before the rows: the first result with
        // columns is the answer.
        for (;;) {
            SQLSMALLINT columns = 0;
            if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.get(), &columns))) fail("reading the result", stmt);
            if (columns > 0) return readRows(stmt, columns);
            const SQLRETURN more = SQLMoreResults(stmt.get());
            if (more == SQL_NO_DATA) return emptyResult();
            if (!SQL_SUCCEEDED(more)) fail("procedure " + std::string(call.procedure), stmt);
        }
    }

private:
    // This always throws. The prefix names the step and shown_ identifies the connection.
    [[noreturn]] void fail(const std::string& what, const Handle& h) const {
        // Only the driver's words can echo the password; ours never hold it.
        throw DatabaseError(what + " (" + shown_ + "): " + maskSecret(diagnostics(h), password_.text));
    }

    // An empty record set is open, has no fields and no rows, so eof and bof are both true.
    static std::shared_ptr<RecordSet> emptyResult() {
        return std::make_shared<MemoryRecordSet>(std::vector<FieldDefinition>{}, std::vector<std::vector<Variant>>{});
    }

    enum class Fetch { Text, Whole, Single, Real, Decimal, DateTime, Bit, BitText, Binary };

    // Integers of every width are read as 64-bit, and exact numerics are read as text. Any type
    // not listed, including every character type, is read as wide text.
    static Fetch fetchFor(SQLSMALLINT type) {
        switch (type) {
            case SQL_TINYINT:
            case SQL_SMALLINT:
            case SQL_INTEGER:
            case SQL_BIGINT: return Fetch::Whole;
            case SQL_REAL: return Fetch::Single;
            case SQL_FLOAT:
            case SQL_DOUBLE: return Fetch::Real;
            case SQL_NUMERIC:
            case SQL_DECIMAL: return Fetch::Decimal;
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIMESTAMP:
            case SQL_DATE:
            case SQL_TIMESTAMP: return Fetch::DateTime;
            case SQL_BIT: return Fetch::Bit;
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY: return Fetch::Binary;
            default: return Fetch::Text;
        }
    }

    // psqlODBC hands a boolean column over as the characters "1" and "0"
    // (its type name stays "bool"); it is read as the truth value it is.
    bool isTruthColumn(const Handle& stmt, SQLSMALLINT column, SQLSMALLINT type) const {
        // This check applies only on PostgreSQL and only to columns not already reported as bits.
        // If the type name cannot be read, the column is read by its SQL type.
        if (dialect_ != ServerDialect::PostgreSQL || type == SQL_BIT) return false;
        SQLCHAR typeName[64] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLColAttribute(stmt.get(), static_cast<SQLUSMALLINT>(column), SQL_DESC_TYPE_NAME, typeName,
                                           sizeof typeName, &length, nullptr)))
            return false;
        const std::string name = reinterpret_cast<char*>(typeName);
        return name == "bool" || name == "boolean";
    }

    // Works in two passes. The first describes every column once, fixing its field definition and
    // fetch kind. The second fetches rows until SQL_NO_DATA and reads each column by that kind.
    std::shared_ptr<RecordSet> readRows(const Handle& stmt, SQLSMALLINT columns) const {
        std::vector<FieldDefinition> fields;
        std::vector<Fetch> fetches;
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            // nameLength can report more units than the 256-unit buffer holds, so it is capped at
            // 255, the last unit being the terminator.
            if (!SQL_SUCCEEDED(SQLDescribeColW(stmt.get(), static_cast<SQLUSMALLINT>(c), name, 256, &nameLength, &type,
                                               &size, &digits, &nullable)))
                fail("reading the columns", stmt);
            // Every field is declared as a nullable variant with size 0, whatever the column's SQL
            // type.
            fields.push_back(FieldDefinition{toUtf8(name, std::min<std::size_t>(nameLength, 255)), ado::kTypeVariant, 0,
                                             ado::kFieldIsNullable});
            fetches.push_back(isTruthColumn(stmt, c, type) ? Fetch::BitText : fetchFor(type));
        }
        std::vector<std::vector<Variant>> rows;
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt.get());
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) fail("reading the rows", stmt);
            std::vector<Variant> row;
            row.reserve(fetches.size());
            // Columns are read in ascending order, the only order SQLGetData is guaranteed to
            // accept on every driver.
            for (std::size_t c = 0; c < fetches.size(); ++c)
                row.push_back(readValue(stmt, static_cast<SQLUSMALLINT>(c + 1), fetches[c]));
            rows.push_back(std::move(row));
        }
        return std::make_shared<MemoryRecordSet>(std::move(fields), std::move(rows));
    }

    // For fixed-size C types, one SQLGetData call fills `out`. The result is false for a database
    // null, and a failed call throws.
    template <class T>
    bool readFixed(const Handle& stmt, SQLUSMALLINT column, SQLSMALLINT cType, T& out) const {
        SQLLEN indicator = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), column, cType, &out, sizeof out, &indicator)))
            fail("reading a value", stmt);
        return indicator != SQL_NULL_DATA;
    }

    Variant readValue(const Handle& stmt, SQLUSMALLINT column, Fetch fetch) const {
        switch (fetch) {
            case Fetch::Whole: {
                SQLBIGINT n = 0;
                // Every integer column arrives as a signed 64-bit value, whatever its declared
                // width.
                return readFixed(stmt, column, SQL_C_SBIGINT, n) ? wholeNumberValue(n) : Variant::null();
            }
            case Fetch::Single: {
                float f = 0;
                return readFixed(stmt, column, SQL_C_FLOAT, f) ? Variant(singleToDouble(f)) : Variant::null();
            }
            case Fetch::Real: {
                double d = 0;
                return readFixed(stmt, column, SQL_C_DOUBLE, d) ? Variant(d) : Variant::null();
            }
            case Fetch::BitText: {
                const Variant v = readLong(stmt, column, SQL_C_WCHAR);
                if (v.isNull()) return v;
                // Text after trimming and lowering: "1", "t" and "true" become true, "0", "f" and
                // "false" become false, and anything else is returned as it was read.
                const std::string t = toLowerAscii(trimBlanks(v.text()));
                if (t == "1" || t == "t" || t == "true") return Variant(true);
                if (t == "0" || t == "f" || t == "false") return Variant(false);
                return v;
            }
            case Fetch::Bit: {
                unsigned char b = 0;
                return readFixed(stmt, column, SQL_C_BIT, b) ? Variant(b != 0) : Variant::null();
            }
            case Fetch::DateTime: {
                SQL_TIMESTAMP_STRUCT t{};
                if (!readFixed(stmt, column, SQL_C_TYPE_TIMESTAMP, t)) return Variant::null();
                // Fractions of a second in the timestamp are not carried over.
                return dateTimeValue(t.year, t.month, t.day, t.hour, t.minute, t.second);
            }
            case Fetch::Binary: return readLong(stmt, column, SQL_C_BINARY);
            case Fetch::Decimal: {
                // Read as text so no digits are lost to a double. decimalText then normalizes it,
                // for example "12.3400" becomes "12.34".
                Variant v = readLong(stmt, column, SQL_C_WCHAR);
                return v.isNull() ? v : Variant(decimalText(v.text()));
            }
            case Fetch::Text: return readLong(stmt, column, SQL_C_WCHAR);
        }
        // Reached only if fetch holds a value outside the enumerators.
        return Variant::null();
    }

    // Text and binary values of any length, read in pieces.
    Variant readLong(const Handle& stmt, SQLUSMALLINT column, SQLSMALLINT cType) const {
        // Long values come in pieces. Each SQLGetData call returns the next piece, and SQL_SUCCESS
        // marks the last one.
        const bool wide = cType == SQL_C_WCHAR;
        std::vector<unsigned char> buffer(8192);
        // For wide text the driver ends each piece with a NUL unit, which takes one unit of the
        // buffer. Binary pieces carry no terminator.
        const std::size_t terminator = wide ? sizeof(SQLWCHAR) : 0;
        std::vector<unsigned char> data;
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(stmt.get(), column, cType, buffer.data(),
                                            static_cast<SQLLEN>(buffer.size()), &indicator);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) fail("reading a value", stmt);
            if (indicator == SQL_NULL_DATA) return Variant::null();
            const std::size_t room = buffer.size() - terminator;
            // The indicator is the total still to come. When that is unknown or larger than the
            // room, the piece filled the buffer. Example: a 20000-byte value yields 8190, 8190 and
            // then 3620 bytes.
            const std::size_t got = (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room)
                                        ? room
                                        : static_cast<std::size_t>(indicator);
            data.insert(data.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
            // SQL_SUCCESS means the value is complete. A later call would return SQL_NO_DATA,
            // which the loop also accepts as the end.
            if (rc == SQL_SUCCESS) break;
        }
        if (!wide) return Variant(Bytes(data.begin(), data.end()));
        // The bytes are copied into a SQLWCHAR vector so the units are properly aligned before
        // being converted to UTF-8.
        std::vector<SQLWCHAR> units(data.size() / sizeof(SQLWCHAR));
        std::memcpy(units.data(), data.data(), units.size() * sizeof(SQLWCHAR));
        return Variant(toUtf8(units.data(), units.size()));
    }

    // Declared in this order so that a constructor failing after the
    // connection is made still disconnects before the handles go.
    struct Environment {
        Handle handle{SQL_HANDLE_ENV, SQL_NULL_HANDLE};
        // The ODBC 3 behaviour is set before any connection handle is allocated from this
        // environment.
        Environment() { SQLSetEnvAttr(handle.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0); }
    };
    struct Connection {
        explicit Connection(const Environment& env) : handle(SQL_HANDLE_DBC, env.handle.get()) {}
        ~Connection() {
            if (connected) SQLDisconnect(handle.get());
        }
        SQLHANDLE get() const { return handle.get(); }
        Handle handle;
        bool connected = false;
    };
    struct Secret {
        std::string text;
        ~Secret() { wipeSecret(text); }
    };

    // Members are destroyed in reverse order: the password is wiped, the connection is
    // disconnected and freed, and the environment is freed last.
    Environment env_;
    Connection dbc_;
    Secret password_;
    std::string shown_;
    // The constructor overwrites this default before any statement is built.
    ServerDialect dialect_ = ServerDialect::SqlServer;
};

}  // namespace

// If the constructor throws, nothing is returned and every handle it allocated has already been
// released.
std::unique_ptr<Database> openOdbcDatabase(const DatabaseOptions& options, const DatabaseLogin& login) {
    return std::make_unique<OdbcDatabase>(options, login);
}

}  // namespace zan_pos::platform

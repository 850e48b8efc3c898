// The texts the ODBC backend sends to a server: the connection string, the
// procedure call and the diagnostics form.

#include <gtest/gtest.h>

#include "platform/db/database.h"
#include "platform/db/odbc_text.h"

namespace zan_pos::platform {
namespace {

// Options for the ODBC backend with the FreeTDS driver and no data source or port; the tests below
// copy these options and change single fields.
DatabaseOptions sqlServer() {
    DatabaseOptions o;
    o.backend = DatabaseBackend::Odbc;
    o.odbcDriver = "FreeTDS";
    return o;
}

// Without a data source the driver name is put in braces after DRIVER=. The diagnostic form uses
// the OLE DB layout with the password shown as four asterisks. ServerDialect::SqlServer keeps the
// "@Portion" name in an EXEC, while PostgreSQL quotes the procedure name and passes the parameter
// name without its "@".
TEST(OdbcTexts, SqlServerConnectionAndCall) {
    const DatabaseLogin login{"SRV", "DB", "U", "P"};
    EXPECT_EQ(odbcConnectionString(sqlServer(), login), "DRIVER={FreeTDS};SERVER=SRV;DATABASE=DB;UID=U;PWD=P;");
    EXPECT_EQ(diagnosticConnectionString(login), "Data Source=SRV; Initial Catalog=DB; Provider=SQLOLEDB.1; UID=U; PWD=****");
    EXPECT_EQ(procedureStatement(ServerDialect::SqlServer, "sp_GetFloor", "@Portion"), "EXEC sp_GetFloor @Portion = ?");
    EXPECT_EQ(procedureStatement(ServerDialect::PostgreSQL, "sp_GetFloor", "@Portion"),
              "SELECT * FROM \"sp_GetFloor\"(\"Portion\" => ?)");

    // With odbcDsn set, DSN= takes the place of DRIVER=, and the port appears as PORT= between
    // SERVER and DATABASE.
    DatabaseOptions dsn = sqlServer();
    dsn.odbcDsn = "Habitra";
    dsn.port = "1433";
    EXPECT_EQ(odbcConnectionString(dsn, login), "DSN=Habitra;SERVER=SRV;PORT=1433;DATABASE=DB;UID=U;PWD=P;");
}

// Each case gives the text expected under two brace rules. A null braced entry means the careful
// rule refuses the value outright.
TEST(OdbcTexts, EveryValueStaysOneValueTheWayItsDriverReadsIt) {
    DatabaseOptions microsoft = sqlServer();
    microsoft.odbcDriver = "ODBC Driver 18 for SQL Server";
    DatabaseOptions postgres = sqlServer();
    postgres.odbcDriver = "PostgreSQL Unicode";
    const struct {
        const char* value;
        const char* braced;   // FreeTDS, psqlODBC and any driver not known here
        const char* doubled;  // drivers that read "}}" as "}"
    } cases[] = {
        {"p;Database=master", "{p;Database=master}", "{p;Database=master}"},
        {"x}y", nullptr, "{x}}y}"},
        {"}", nullptr, "{}}}"},
        {"posuser};PORT=1;X={", nullptr, "{posuser}};PORT=1;X={}"},
        {"{a;b", "{{a;b}", "{{a;b}"},
        {" padded ", "{ padded }", "{ padded }"},
        {"", "", ""},
        {"陳", "陳", "陳"},
        {"plain.host-1", "plain.host-1", "plain.host-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const DatabaseLogin login{c.value, c.value, c.value, c.value};
        for (const DatabaseOptions& options : {sqlServer(), postgres}) {
            // Under the careful rule, a value holding ';', a leading '{' or outer spaces is
            // wrapped in braces, so "p;Database=master" becomes "{p;Database=master}". A plain
            // value, an empty one or a non-ASCII character is written bare.
            if (c.braced) {
                const std::string w = c.braced;
                EXPECT_EQ(odbcConnectionString(options, login), "DRIVER={" + options.odbcDriver + "};SERVER=" + w +
                                                                    ";DATABASE=" + w + ";UID=" + w + ";PWD=" + w + ";");
            } else {
                // Refused before anything is sent; the error names the field, not the value.
                try {
                    // The refused value goes only into the password, so the error can name that
                    // one field.
                    odbcConnectionString(options, DatabaseLogin{"SRV", "DB", "U", c.value});
                    ADD_FAILURE() << "accepted for " << options.odbcDriver;
                } catch (const DatabaseError& e) {
                    EXPECT_NE(std::string(e.what()).find("password"), std::string::npos) << e.what();
                    // A one-character value such as "}" could appear in the message for other
                    // reasons, so its absence is checked only for longer values.
                    if (std::string_view(c.value).size() > 1) {
                        EXPECT_EQ(std::string(e.what()).find(c.value), std::string::npos) << e.what();
                    }
                }
            }
        }
        // Under the doubling rule every '}' inside the braces becomes "}}". For example, "x}y"
        // gives "{x}}y}", so every case here is accepted.
        const std::string d = c.doubled;
        EXPECT_EQ(odbcConnectionString(microsoft, login), "DRIVER={ODBC Driver 18 for SQL Server};SERVER=" + d +
                                                              ";DATABASE=" + d + ";UID=" + d + ";PWD=" + d + ";");
    }
    // An embedded NUL byte is refused even under the doubling rule.
    EXPECT_THROW(odbcValue(std::string("a\0b", 3), BraceRule::DoubledClosingBrace, "password"), DatabaseError);
    DatabaseOptions badDriver = sqlServer();
    badDriver.odbcDriver = "x};PWD={y";
    // The driver name goes into braces as well, so a name holding "}" is refused before the empty
    // login is looked at.
    EXPECT_THROW(odbcConnectionString(badDriver, DatabaseLogin{}), DatabaseError);
    // A data source names its driver elsewhere: the careful rule.
    DatabaseOptions dsn = microsoft;
    dsn.odbcDsn = "Habitra";
    // odbcDriver still names a doubling driver here, yet with the data source set, "x}y" is
    // refused.
    EXPECT_THROW(odbcConnectionString(dsn, DatabaseLogin{"SRV", "DB", "U", "x}y"}), DatabaseError);
}

// decimalText drops leading and trailing zeros, a trailing point and a '+' sign, puts a zero
// before a bare point and gives zero no sign. For example, "0012.5" gives "12.5" and "-0.00" gives
// "0". Empty text and text that is not a number come back unchanged.
TEST(OdbcTexts, DecimalsInEveryFormADriverHandsThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.00", "0"},   {".00", "0"},      {".5", "0.5"},     {"-.5", "-0.5"}, {"+.5", "0.5"},
        {"-0.00", "0"},  {"12.3400", "12.34"}, {"0012.5", "12.5"}, {"-12", "-12"}, {"100", "100"},
        {"1.", "1"},     {"", ""},          {"abc", "abc"},
    };
    for (const auto& [given, shown] : cases) EXPECT_EQ(decimalText(given), shown) << given;
}

TEST(OdbcTexts, TheDialectComesFromTheReportedDbmsName) {
    EXPECT_EQ(serverDialect("Microsoft SQL Server"), ServerDialect::SqlServer);
    EXPECT_EQ(serverDialect("PostgreSQL"), ServerDialect::PostgreSQL);
    // Any DBMS name other than the two known ones gives no dialect.
    EXPECT_EQ(serverDialect("MySQL"), std::nullopt);
    // Only the component's own names reach the statement.
    EXPECT_THROW(procedureStatement(ServerDialect::SqlServer, "sp_GetFloor; DROP", "@Portion"), DatabaseError);
    EXPECT_THROW(procedureStatement(ServerDialect::SqlServer, "sp_GetFloor", "Portion"), DatabaseError);
    EXPECT_THROW(procedureStatement(ServerDialect::PostgreSQL, "sp_GetFloor", "@Por\"tion"), DatabaseError);
}

TEST(OdbcTexts, PasswordsAreMaskedInAnyText) {
    // Every occurrence of the secret becomes "****". Matches do not overlap: "aaaa" with "aa"
    // gives two masks. An empty secret leaves the text unchanged.
    EXPECT_EQ(maskSecret("login failed for s3cret (s3cret)", "s3cret"), "login failed for **** (****)");
    EXPECT_EQ(maskSecret("nothing here", ""), "nothing here");
    EXPECT_EQ(maskSecret("aaaa", "aa"), "********");
}

}  // namespace
}  // namespace zan_pos::platform

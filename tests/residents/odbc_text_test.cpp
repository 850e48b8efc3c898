// The texts the ODBC backend sends to a server: the connection string, the
// procedure call and the diagnostics form.

#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/odbc_text.h"

namespace zan_pos::platform {
namespace {

DatabaseOptions sqlServer() {
    DatabaseOptions o;
    o.backend = DatabaseBackend::Odbc;
    o.odbcDriver = "FreeTDS";
    return o;
}

TEST(OdbcTexts, SqlServerConnectionAndCall) {
    const DatabaseLogin login{"SRV", "DB", "U", "P"};
    EXPECT_EQ(odbcConnectionString(sqlServer(), login), "DRIVER={FreeTDS};SERVER=SRV;DATABASE=DB;UID=U;PWD=P;");
    EXPECT_EQ(diagnosticConnectionString(login), "Data Source=SRV; Initial Catalog=DB; Provider=SQLOLEDB.1; UID=U; PWD=****");
    EXPECT_EQ(procedureStatement(ServerDialect::SqlServer, "sp_GetFloor", "@Portion"), "EXEC sp_GetFloor @Portion = ?");
    EXPECT_EQ(procedureStatement(ServerDialect::PostgreSQL, "sp_GetFloor", "@Portion"),
              "SELECT * FROM \"sp_GetFloor\"(\"Portion\" => ?)");

    DatabaseOptions dsn = sqlServer();
    dsn.odbcDsn = "Habitra";
    dsn.port = "1433";
    EXPECT_EQ(odbcConnectionString(dsn, login), "DSN=Habitra;SERVER=SRV;PORT=1433;DATABASE=DB;UID=U;PWD=P;");
}

TEST(OdbcTexts, EveryValueStaysOneValue) {
    const struct {
        const char* value;
        const char* wrapped;
    } cases[] = {
        {"p;Database=master", "{p;Database=master}"},
        {"x}y", "{x}}y}"},
        {"}", "{}}}"},
        {"{a};b", "{{a}};b}"},
        {" padded ", "{ padded }"},
        {"", ""},
        {"陳", "陳"},
        {"plain.host-1", "plain.host-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(odbcValue(c.value), c.wrapped);
        const DatabaseLogin login{c.value, c.value, c.value, c.value};
        const std::string w = c.wrapped;
        EXPECT_EQ(odbcConnectionString(sqlServer(), login),
                  "DRIVER={FreeTDS};SERVER=" + w + ";DATABASE=" + w + ";UID=" + w + ";PWD=" + w + ";");
    }
    EXPECT_THROW(odbcValue(std::string("a\0b", 3)), DatabaseError);
    DatabaseOptions badDriver = sqlServer();
    badDriver.odbcDriver = "x};PWD={y";
    EXPECT_THROW(odbcConnectionString(badDriver, DatabaseLogin{}), DatabaseError);
}

TEST(OdbcTexts, TheDialectComesFromTheReportedDbmsName) {
    EXPECT_EQ(serverDialect("Microsoft SQL Server"), ServerDialect::SqlServer);
    EXPECT_EQ(serverDialect("PostgreSQL"), ServerDialect::PostgreSQL);
    EXPECT_EQ(serverDialect("MySQL"), std::nullopt);
    // Only the component's own names reach the statement.
    EXPECT_THROW(procedureStatement(ServerDialect::SqlServer, "sp_GetFloor; DROP", "@Portion"), DatabaseError);
    EXPECT_THROW(procedureStatement(ServerDialect::SqlServer, "sp_GetFloor", "Portion"), DatabaseError);
    EXPECT_THROW(procedureStatement(ServerDialect::PostgreSQL, "sp_GetFloor", "@Por\"tion"), DatabaseError);
}

TEST(OdbcTexts, PasswordsAreMaskedInAnyText) {
    EXPECT_EQ(maskSecret("login failed for s3cret (s3cret)", "s3cret"), "login failed for **** (****)");
    EXPECT_EQ(maskSecret("nothing here", ""), "nothing here");
    EXPECT_EQ(maskSecret("aaaa", "aa"), "********");
}

}  // namespace
}  // namespace zan_pos::platform

// clsHabitra against a private PostgreSQL server through unixODBC and the
// PostgreSQL ODBC driver, compared with the same look-ups on SQLite.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "frame/registry.h"
#include "platform/db/database.h"
#include "residents/postgres_server.h"
#include "residents/residents_fixture.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::PostgresServer;
using test::ResidentsEnvironment;

// Written into the settings as ConnectTimeout, and also used to bound how long each failing
// look-up may take.
constexpr int kConnectTimeoutSeconds = 2;

// A loopback port that accepts connections into its backlog and never
// answers: a server that hangs.
class SilentListener {
public:
    // Binding port 0 lets the kernel choose a free loopback port, which getsockname then reads
    // back. Because nothing ever calls accept, a client's TCP connect completes into the backlog
    // of 8, but no byte ever comes back.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(addr.sin_port);
    }
    // Closing the socket releases the port when the test ends.
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Each test gets its own server and its own resident environment. The members are built in
// declaration order, the server first.
class PostgresLookUps : public ::testing::Test {
protected:
    // These lines are appended after ImagePath in [HABITRA_SETTINGS]; they select ODBC with the
    // PostgreSQL driver on the given port.
    std::string odbcSettings(int port) const {
        return "Backend=ODBC\nDriver=PostgreSQL Unicode\nPort=" + std::to_string(port) +
               "\nConnectTimeout=" + std::to_string(kConnectTimeoutSeconds) + "\n";
    }
    // Overwrites the whole settings file with the base sections plus these lines, dropping any
    // earlier extra lines.
    void useServer(int port) { residents.writeHabitraSettings(odbcSettings(port)); }

    // mtdInitDB takes the server, the database, the user and the password in its encrypted token
    // form. For the SQLite runs, the database is the file path and the password is empty.
    ObjectPtr habitraFor(const std::string& database, const std::string& password,
                         const std::string& server = "127.0.0.1") {
        ObjectPtr h = createObject("ZAN_POS.clsHabitra");
        std::vector<Variant> init{server, database, PostgresServer::kUser, residents.token(password)};
        h->invoke("mtdInitDB", init);
        return h;
    }
    // Each look-up takes one text and answers true or false; the records it found are read
    // afterwards from JSONResult.
    static bool lookUp(const ObjectPtr& h, const std::string& method, const std::string& value) {
        std::vector<Variant> args{value};
        return h->invoke(method, args).toBool();
    }
    static std::string jsonResult(const ObjectPtr& h) { return h->getProperty("JSONResult").toText(); }

    PostgresServer pg;
    ResidentsEnvironment residents;
};

// The list includes an empty site code, codes with no match and a value holding a quote and
// comment marks. Each one must give the same JSON text on both backends.
TEST_F(PostgresLookUps, EveryLookUpAnswersTheSameTextAsSQLite) {
    const std::pair<const char*, const char*> lookUps[] = {
        {"mtdGetSite", ""},
        {"mtdGetSite", "HAB"},
        {"mtdGetPortion", "HAB"},
        {"mtdGetPortion", "SEA"},
        {"mtdGetBlock", "S1"},
        {"mtdGetFloor", "B1"},
        {"mtdGetUnit", "B1-01"},
        {"mtdGetUnit", "C1-21"},
        {"mtdGetPersonInfoByPID", "R0002"},
        {"mtdGetPersonInfoByPID", "R0003"},
        {"mtdGetPersonInfoByBarcode", "880000000048"},
        {"mtdGetPersonInfoByOctopusID", "12345678"},
        {"mtdGetPersonInfoByOctopusID", "x'; DROP TABLE people; --"},
    };
    std::vector<std::string> fromSqlite;
    // The fixture's default settings carry no Backend line, and this object reads the SQLite file.
    ObjectPtr sqlite = habitraFor(residents.databaseFile.string(), "");
    for (const auto& [method, value] : lookUps) {
        ASSERT_TRUE(lookUp(sqlite, method, value)) << method;
        fromSqlite.push_back(jsonResult(sqlite));
    }
    useServer(pg.port());
    ObjectPtr server = habitraFor(PostgresServer::kDatabase, pg.password());
    // Both loops walk the same array, so index i pairs each server answer with its SQLite answer.
    for (std::size_t i = 0; i < std::size(lookUps); ++i) {
        SCOPED_TRACE(std::string(lookUps[i].first) + " " + lookUps[i].second);
        ASSERT_TRUE(lookUp(server, lookUps[i].first, lookUps[i].second));
        EXPECT_EQ(jsonResult(server), fromSqlite[i]);
    }
    // The hostile value was only a value: every resident is still there.
    EXPECT_NO_THROW(pg.sql("DO $$ BEGIN IF (SELECT count(*) FROM people) <> 4 THEN "
                           "RAISE EXCEPTION 'residents lost'; END IF; END $$"));
}

// mtdGetPersonPhoto writes the photo to "temp" in the photo folder and sets ImagePath to that
// file. The second look-up overwrites the same file, so each comparison checks the new bytes:
// first the large photo, then the small one. A person without a photo answers false and clears
// ImagePath.
TEST_F(PostgresLookUps, PhotosComeThroughByteForByte) {
    useServer(pg.port());
    ObjectPtr h = habitraFor(PostgresServer::kDatabase, pg.password());
    const fs::path data = test::sampleDataDir();
    ASSERT_TRUE(lookUp(h, "mtdGetPersonPhoto", "E1001"));
    const std::string path = h->getProperty("ImagePath").toText();
    EXPECT_EQ(path, (residents.photoFolder / "temp").string());
    EXPECT_EQ(test::readBinaryFile(path), test::readBinaryFile(data / "photos/large.png"));
    ASSERT_TRUE(lookUp(h, "mtdGetPersonPhoto", "E1002"));
    EXPECT_EQ(test::readBinaryFile(path), test::readBinaryFile(data / "photos/small.png"));
    EXPECT_FALSE(lookUp(h, "mtdGetPersonPhoto", "E1003"));
    EXPECT_EQ(h->getProperty("ImagePath").toText(), "");
}

// Each case starts from a working mtdGetBlock and then breaks one thing. It re-initialises with
// the case's database and password and expects mtdGetFloor to answer false within the bound, with
// JSONResult still holding the earlier block result.
TEST_F(PostgresLookUps, FailuresAnswerFalseInTimeAndKeepTheEarlierResult) {
    SilentListener silent;
    const struct {
        const char* what;
        std::function<void()> setUp;
        std::string password;
        std::string database;
    } failures[] = {
        {"a wrong password", [] {}, "not-the-password", PostgresServer::kDatabase},
        {"a database the server does not have", [] {}, pg.password(), "no_such_db"},
        {"nothing listening on the port", [&] { useServer(silent.port() == 1 ? 2 : 1); }, pg.password(),
         PostgresServer::kDatabase},
        {"a server that never answers", [&] { useServer(silent.port()); }, pg.password(), PostgresServer::kDatabase},
        {"a procedure the server does not have", [&] { pg.sql("DROP FUNCTION \"sp_GetFloor\""); }, pg.password(),
         PostgresServer::kDatabase},
        {"a parameter name the procedure does not declare",
         [&] {
             // This CREATE succeeds only because the case before it dropped sp_GetFloor; with the
             // original still present, a function with the same argument types would already
             // exist. The call names "Portion", which this version does not declare.
             pg.sql("CREATE FUNCTION \"sp_GetFloor\"(\"Block\" text) RETURNS TABLE(\"FloorCode\" text) "
                    "LANGUAGE sql AS $$ SELECT floor_code FROM floors WHERE block_code = \"Block\" $$");
         },
         pg.password(), PostgresServer::kDatabase},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        // The settings are reset for every case, since the port cases leave them pointing
        // elsewhere.
        useServer(pg.port());
        ObjectPtr h = habitraFor(PostgresServer::kDatabase, pg.password());
        ASSERT_TRUE(lookUp(h, "mtdGetBlock", "P1"));
        const std::string earlier = jsonResult(h);

        // The set-up may change the settings or the server before mtdInitDB runs with the case's
        // database and password.
        f.setUp();
        std::vector<Variant> init{"127.0.0.1", f.database, PostgresServer::kUser, residents.token(f.password)};
        h->invoke("mtdInitDB", init);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(lookUp(h, "mtdGetFloor", "B1"));
        const auto took = std::chrono::steady_clock::now() - started;
        // Bounded by the connect time-out (with room for a loaded machine), not hung.
        EXPECT_LT(took, std::chrono::seconds(kConnectTimeoutSeconds + 20));
        EXPECT_EQ(jsonResult(h), earlier);
    }
    // Failures are answered, never shown to the operator nor written to an
    // activity log; only the diagnostics log has their reasons.
    EXPECT_TRUE(residents.env.dialogs->shown().empty());
    // rfind with position 0 only matches at the start, so it tests for the prefix. When the folder
    // was never created there is nothing to check.
    const fs::path logs = residents.env.drive.path("DOV/Log");
    if (fs::exists(logs)) {
        for (const auto& entry : fs::directory_iterator(logs))
            EXPECT_EQ(entry.path().filename().string().rfind("zanpos-diagnostics-", 0), 0u) << entry.path();
    }
}

// Replaces sp_GetFloor with a 60-second sleep and calls it through openDatabase with a one-second
// time-out. The call must throw well before the sleep ends, and the same connection must still
// answer a later call.
TEST_F(PostgresLookUps, AProcedureRunningPastItsTimeOutIsStopped) {
    pg.sql("DROP FUNCTION \"sp_GetFloor\"");
    pg.sql("CREATE FUNCTION \"sp_GetFloor\"(\"Portion\" text) RETURNS TABLE(\"Slept\" text) "
           "LANGUAGE sql AS $$ SELECT pg_sleep(60)::text $$");
    platform::DatabaseOptions options;
    options.backend = platform::DatabaseBackend::Odbc;
    options.odbcDriver = "PostgreSQL Unicode";
    options.port = std::to_string(pg.port());
    const platform::DatabaseLogin login{"127.0.0.1", PostgresServer::kDatabase, PostgresServer::kUser, pg.password()};
    const auto db = platform::openDatabase(options, login);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(db->runProcedure({"sp_GetFloor", "@Portion", "B1", std::chrono::seconds(1)}), platform::DatabaseError);
    // Stopped by the time-out, not by the end of the sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // This request leaves its time-out out, and it must still return rows after the earlier
    // statement was stopped.
    const auto rs = db->runProcedure({"sp_GetBlock", "@Portion", "P1"});
    EXPECT_FALSE(rs->eof());
}

// One wrong password is unrelated; the other is the real one plus "x", so it contains the real
// password. The error text must hold neither and must carry the diagnostic connection string with
// "PWD=****".
TEST_F(PostgresLookUps, ErrorTextsNeverHoldThePassword) {
    platform::DatabaseOptions options;
    options.backend = platform::DatabaseBackend::Odbc;
    options.odbcDriver = "PostgreSQL Unicode";
    options.port = std::to_string(pg.port());
    options.connectTimeout = std::chrono::seconds(kConnectTimeoutSeconds);
    // Neither password can connect, so openDatabase is expected to throw for each.
    for (const std::string& password : {std::string("Wrong-Pass-1234"), pg.password() + "x"}) {
        const platform::DatabaseLogin login{"127.0.0.1", PostgresServer::kDatabase, PostgresServer::kUser, password};
        try {
            platform::openDatabase(options, login);
            ADD_FAILURE() << "a wrong password connected";
        } catch (const platform::DatabaseError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.find(password), std::string::npos) << text;
            EXPECT_NE(text.find("Data Source=127.0.0.1; Initial Catalog=habitra; Provider=SQLOLEDB.1; UID=habitra; "
                                "PWD=****"),
                      std::string::npos)
                << text;
        }
    }
}

// The expected text shows how the values are read. Booleans come out as "True" and "False". A real
// keeps seven digits, so 1/3 gives "0.3333333". Numerics lose their trailing zeros, as with
// decimalText. Timestamps and dates use day/month/year with a time, so the date gets "00:00:00".
// The extreme years 0001 and 9999 come through unchanged.
TEST_F(PostgresLookUps, ValuesReadAsOnEveryBackend) {
    pg.sql("DROP FUNCTION \"sp_GetFloor\"");
    pg.sql("CREATE FUNCTION \"sp_GetFloor\"(\"Portion\" text) RETURNS TABLE(\"Yes\" boolean, \"No\" boolean, "
           "\"Tenth\" real, \"Third\" real, \"Zero\" numeric(10,2), \"Half\" numeric(10,2), \"Less\" numeric(10,2), "
           "\"First\" timestamp, \"Last\" timestamp, \"LastDay\" date) LANGUAGE sql AS $$ SELECT true, false, "
           "0.1::real, (1.0/3)::real, 0.00, 0.50, -0.50, '0001-01-01 00:00:00'::timestamp, "
           "'9999-12-31 23:59:59'::timestamp, '9999-12-31'::date $$");
    useServer(pg.port());
    ObjectPtr h = habitraFor(PostgresServer::kDatabase, pg.password());
    ASSERT_TRUE(lookUp(h, "mtdGetFloor", "B1"));
    EXPECT_EQ(jsonResult(h),
              "( {\"Records\": [\r\n"
              R"({"Yes":"True","No":"False","Tenth":"0.1","Third":"0.3333333","Zero":"0","Half":"0.5","Less":"-0.5",)"
              R"("First":"01/01/0001 00:00:00","Last":"31/12/9999 23:59:59","LastDay":"31/12/9999 00:00:00"})"
              "\r\n], \"RecordCount\":\"1\" } )");
}

TEST_F(PostgresLookUps, APasswordWithConnectionStringCharactersIsOneValue) {
    useServer(pg.port());
    for (const std::string& password : {std::string("p;Database=master"), std::string("a=b;UID=postgres;{x")}) {
        SCOPED_TRACE(password);
        // The password goes into single quotes, and neither password here holds a quote.
        pg.sql("ALTER USER habitra PASSWORD '" + password + "'");
        ObjectPtr h = habitraFor(PostgresServer::kDatabase, password);
        EXPECT_TRUE(lookUp(h, "mtdGetFloor", "B1"));
        EXPECT_NE(jsonResult(h).find("\"FloorCode\":\"B1-01\""), std::string::npos);
        // Only the whole text is the password: its first part is not.
        ObjectPtr cut = habitraFor(PostgresServer::kDatabase, password.substr(0, password.find(';')));
        EXPECT_FALSE(lookUp(cut, "mtdGetFloor", "B1"));
    }
}

}  // namespace
}  // namespace zan_pos

// clsHabitra against the sample database as a real SQLite file.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "frame/registry.h"
#include "platform/db/database.h"
#include "residents/residents_fixture.h"
#include "support/run_zanpos.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::ResidentsEnvironment;

// The record-list text around the given records.
std::string recordList(const std::vector<std::string>& records) {
    // Builds the exact text the tests compare JSONResult against: the records joined by ",\r\n",
    // then the count as a quoted string. For two records A and B it gives "( {\"Records\":
    // [\r\nA,\r\nB\r\n], \"RecordCount\":\"2\" } )".
    std::string s = "( {\"Records\": [\r\n";
    // Only the first record, where i is 0, goes in without a separator.
    for (std::size_t i = 0; i < records.size(); ++i) s += (i ? ",\r\n" : "") + records[i];
    return s + "\r\n], \"RecordCount\":\"" + std::to_string(records.size()) + "\" } )";
}

// Each test gets its own ResidentsEnvironment, so it has a fresh database file that it may
// rewrite. It also gets a fresh clsHabitra connected to that file.
class SqliteLookUps : public ::testing::Test {
protected:
    // residents is declared before habitra, so it is built first. The database file therefore
    // exists before createObject runs and before the constructor body passes its path to
    // mtdInitDB.
    SqliteLookUps() : habitra(createObject("ZAN_POS.clsHabitra")) {
        // The second argument is the database file and the fourth is the password token for an
        // empty password. The result is ignored: a failed init would show up as failing look-ups.
        call("mtdInitDB", {"", residents.databaseFile.string(), "", residents.token("")});
    }

    // Invokes a member of the class by name. Members such as mtdKillImgFile take no arguments, so
    // args defaults to empty.
    Variant call(const std::string& member, std::vector<Variant> args = {}) { return habitra->invoke(member, args); }
    // Every look-up takes one text argument and answers only success as a bool. Its output is read
    // afterwards from the JSONResult or ImagePath property.
    bool lookUp(const std::string& method, const std::string& value) { return call(method, {value}).toBool(); }
    std::string jsonResult() { return habitra->getProperty("JSONResult").toText(); }
    std::string imagePath() { return habitra->getProperty("ImagePath").toText(); }

    ResidentsEnvironment residents;
    ObjectPtr habitra;
};

TEST_F(SqliteLookUps, FloorsOfB1ComeBackAsTheRecordList) {
    ASSERT_TRUE(lookUp("mtdGetFloor", "B1"));
    EXPECT_EQ(jsonResult(),
              "( {\"Records\": [\r\n"
              "{\"FloorCode\":\"B1-01\",\"BlockCode\":\"B1\",\"FloorName\":\"1/F\",\"FloorLevel\":\"1\"},\r\n"
              "{\"FloorCode\":\"B1-02\",\"BlockCode\":\"B1\",\"FloorName\":\"2/F\",\"FloorLevel\":\"2\"},\r\n"
              "{\"FloorCode\":\"B1-03\",\"BlockCode\":\"B1\",\"FloorName\":\"3/F\",\"FloorLevel\":\"3\"}\r\n"
              "], \"RecordCount\":\"3\" } )");
}

// The stored body of sp_GetFloor is replaced by SQL that echoes @Portion and its SQLite type. This
// shows what the look-up binds, and how.
TEST_F(SqliteLookUps, TheArgumentIsBoundToTheProceduresOwnParameter) {
    // A procedure that answers exactly what was bound to @Portion.
    residents.sqlite("UPDATE procedures SET body = 'SELECT @Portion AS Bound, typeof(@Portion) AS Kind' "
                     "WHERE name = 'sp_GetFloor'");
    ASSERT_TRUE(lookUp("mtdGetFloor", "B1"));
    // "text" shows the argument is bound as a text value. It is not converted to a number.
    EXPECT_EQ(jsonResult(), recordList({R"({"Bound":"B1","Kind":"text"})"}));
    // Quotes, semicolons and comment marks are part of the value.
    ASSERT_TRUE(lookUp("mtdGetFloor", "x'; DROP TABLE people; --"));
    // The value comes back whole, as the one row, with its single quote written as \' in the
    // record text. It was bound, not pasted into the statement, so nothing after the semicolon
    // runs.
    EXPECT_EQ(jsonResult(), recordList({R"({"Bound":"x\'; DROP TABLE people; --","Kind":"text"})"}));
}

TEST_F(SqliteLookUps, ValuesOfEveryKindKeepTheirText) {
    // Doubled quotes inside the SQL literal become single quotes in the stored body. The columns
    // cover a small integer, one past 32 bits, 15 and 19 digits, a real, NULL, a blob and a text
    // date.
    residents.sqlite("UPDATE procedures SET body = 'SELECT @Portion AS Code, 7 AS Small, 4000000000 AS Wide, "
                     "123456789012345 AS Fifteen, 1234567890123456789 AS Long, -2.5 AS Real, NULL AS Missing, "
                     "x''4142'' AS Raw, date(''2024-02-29'') AS Day' WHERE name = 'sp_GetFloor'");
    ASSERT_TRUE(lookUp("mtdGetFloor", "B1"));
    // Every value comes back as a JSON string. NULL becomes "", the blob x'4142' becomes its bytes
    // "AB", and date() yields text, so it keeps its ISO form. A DATETIME column value would be
    // reformatted instead, as the next test shows.
    EXPECT_EQ(jsonResult(), recordList({R"({"Code":"B1","Small":"7","Wide":"4000000000","Fifteen":"123456789012345",)"
                                        R"("Long":"1234567890123456789","Real":"-2.5","Missing":"",)"
                                        R"("Raw":"AB","Day":"2024-02-29"})"}));
}

TEST_F(SqliteLookUps, DatesFromTheFirstYearToTheLastAreExactAndAnImpossibleOneFails) {
    // The column is declared DATETIME, so its values are turned into dd/mm/yyyy hh:mm:ss, and a
    // bare date gets 00:00:00. The body still names @Portion: a body without the bound parameter
    // fails, as AFailedLookUpLeavesTheEarlierResult shows.
    residents.sqlite("CREATE TABLE days (at DATETIME); "
                     "INSERT INTO days VALUES ('0001-01-01 00:00:00'), ('1676-12-31 23:59:59'), ('2263-01-01'), "
                     "('9999-12-31 23:59:59'); "
                     "UPDATE procedures SET body = 'SELECT at AS At FROM days WHERE @Portion = @Portion ORDER BY rowid' "
                     "WHERE name = 'sp_GetFloor'");
    ASSERT_TRUE(lookUp("mtdGetFloor", "B1"));
    // ORDER BY rowid keeps insertion order, from year 1 to year 9999. Each value keeps its exact
    // seconds.
    EXPECT_EQ(jsonResult(), recordList({R"({"At":"01/01/0001 00:00:00"})", R"({"At":"31/12/1676 23:59:59"})",
                                        R"({"At":"01/01/2263 00:00:00"})", R"({"At":"31/12/9999 23:59:59"})"}));
    // The last good result is kept so the failing call can be shown to leave JSONResult unchanged.
    const std::string before = jsonResult();
    // 30 February is no day: the look-up fails rather than show 2 March.
    residents.sqlite("INSERT INTO days VALUES ('2023-02-30')");
    // One unconvertible row fails the whole look-up. The four good rows are not returned on their
    // own.
    EXPECT_FALSE(lookUp("mtdGetFloor", "B1"));
    EXPECT_EQ(jsonResult(), before);
}

TEST_F(SqliteLookUps, EachProcedureAnswersItsRows) {
    const std::string person1 =
        R"({"PersonID":"R0001","PersonEye":"E1001","NameEng":"Chan Tai Man","NameChi":"\u9673\u5927\u6587",)"
        R"("UnitCode":"B1-01A","Barcode":"880000000017","CardNo":"12345678","JoinedOn":"01/04/2019 00:00:00",)"
        R"("Credit":"250.5","Visits":"12","Remark":"Owner"})";
    const std::string person2 =
        R"({"PersonID":"R0002","PersonEye":"E1002","NameEng":"Wong Siu Ling","NameChi":"\u9EC3\u5C0F\u73B2",)"
        R"("UnitCode":"B1-01B","Barcode":"880000000024","CardNo":"87654321","JoinedOn":"30/11/2021 00:00:00",)"
        R"("Credit":"0.1","Visits":"0","Remark":""})";
    const std::string person4 =
        R"({"PersonID":"R0004","PersonEye":"E1004","NameEng":"O\'Brien Pat","NameChi":"\u767D\u67CF\u5FB7",)"
        R"("UnitCode":"C1-21A","Barcode":"880000000048","CardNo":"11112222","JoinedOn":"29/02/2024 00:00:00",)"
        R"("Credit":"75.25","Visits":"140","Remark":"No photo on file"})";
    // An empty value for mtdGetSite returns every site. A value that matches no row still counts
    // as success, but JSONResult is the bare text "null" rather than an empty record list.
    const struct {
        const char* method;
        const char* value;
        std::string expected;
    } cases[] = {
        {"mtdGetSite", "",
         recordList({R"({"SiteCode":"HAB","SiteName":"Habitra Gardens","SiteNameChi":"\u6D77\u5CF0\u82B1\u5712"})",
                     R"({"SiteCode":"SEA","SiteName":"Seaview Court","SiteNameChi":"\u6D77\u666F\u95A3"})"})},
        {"mtdGetSite", "SEA",
         recordList({R"({"SiteCode":"SEA","SiteName":"Seaview Court","SiteNameChi":"\u6D77\u666F\u95A3"})"})},
        {"mtdGetPortion", "SEA",
         recordList({R"({"PortionCode":"S1","SiteCode":"SEA","PortionName":"Seaview \"Main\" Wing"})"})},
        {"mtdGetBlock", "S1", recordList({R"({"BlockCode":"C1","PortionCode":"S1","BlockName":"Tower \u007BC1\u007D"})"})},
        {"mtdGetBlock", "P1",
         recordList({R"({"BlockCode":"B1","PortionCode":"P1","BlockName":"Block 1"})",
                     R"({"BlockCode":"B2","PortionCode":"P1","BlockName":"Block 2"})"})},
        {"mtdGetUnit", "B1-01",
         recordList({R"({"UnitCode":"B1-01A","FloorCode":"B1-01","UnitName":"Flat A","Area":"65.5"})",
                     R"({"UnitCode":"B1-01B","FloorCode":"B1-01","UnitName":"Flat B","Area":"48.25"})"})},
        {"mtdGetPersonInfoByPID", "R0002", recordList({person2})},
        {"mtdGetPersonInfoByBarcode", "880000000017", recordList({person1})},
        {"mtdGetPersonInfoByOctopusID", "11112222", recordList({person4})},
        {"mtdGetPersonInfoByPID", "nobody", "null"},
    };
    // SCOPED_TRACE labels any failure with the method and value. ASSERT_TRUE stops the test at the
    // first look-up that reports failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.value);
        ASSERT_TRUE(lookUp(c.method, c.value));
        EXPECT_EQ(jsonResult(), c.expected);
    }
}

// The same quoted text goes to four look-ups. Each one succeeds and finds no row, because the text
// is matched only as a value.
TEST_F(SqliteLookUps, AHostileValueIsOnlyAValue) {
    const std::string hostile = "x'; DROP TABLE people; --";
    for (const char* method : {"mtdGetSite", "mtdGetFloor", "mtdGetPersonInfoByPID", "mtdGetPersonInfoByBarcode"}) {
        SCOPED_TRACE(method);
        ASSERT_TRUE(lookUp(method, hostile));
        EXPECT_EQ(jsonResult(), "null");
    }
    // The people table must still hold R0004 after the four calls.
    ASSERT_TRUE(lookUp("mtdGetPersonInfoByPID", "R0004"));
    EXPECT_NE(jsonResult().find("\"PersonID\":\"R0004\""), std::string::npos);
    // The count is taken through the sqlite3 shell, outside clsHabitra. The shell prints the
    // single result followed by a newline.
    const test::CommandResult count =
        test::runCommand({"sqlite3", residents.databaseFile.string(), "SELECT count(*) FROM people"});
    EXPECT_EQ(count.output, "4\n");
}

// Goes to the platform layer directly: default options and a login that names only the database
// file. The recursive query would count ten billion rows, far more than the one-second time-out
// allows.
TEST(SqliteLookUpFailures, AProcedureRunningPastItsTimeOutIsStopped) {
    ResidentsEnvironment residents;
    residents.sqlite("UPDATE procedures SET body = 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                     "WHERE i < 10000000000) SELECT count(*) AS Rows FROM n WHERE @Portion = @Portion' "
                     "WHERE name = 'sp_GetFloor'");
    platform::DatabaseLogin login;
    login.database = residents.databaseFile.string();
    const auto db = platform::openDatabase(platform::DatabaseOptions{}, login);
    try {
        // The fields are the procedure name, the parameter name, the bound value and the time-out.
        db->runProcedure({"sp_GetFloor", "@Portion", "B1", std::chrono::seconds(1)});
        // ADD_FAILURE lets the test go on, so the connection check below still runs.
        ADD_FAILURE() << "ten billion rows counted within the time-out";
    } catch (const platform::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
    }
    // The connection is still good for the next procedure.
    const auto rs = db->runProcedure({"sp_GetBlock", "@Portion", "P1"});
    EXPECT_FALSE(rs->eof());
}

// Each case damages one thing only after a successful mtdGetBlock. The mtdGetFloor that follows
// must then fail and leave JSONResult as it was. A fresh environment and object per case keep the
// damage from adding up.
TEST(SqliteLookUpFailures, AFailedLookUpLeavesTheEarlierResult) {
    using Breaker = std::function<void(ResidentsEnvironment&)>;
    const struct {
        const char* what;
        Breaker breakIt;
    } failures[] = {
        {"a procedure the database does not have",
         [](ResidentsEnvironment& r) { r.sqlite("DELETE FROM procedures WHERE name = 'sp_GetFloor'"); }},
        {"a parameter name the procedure does not declare",
         [](ResidentsEnvironment& r) {
             // The call binds @Portion, but this body names only @Block.
             r.sqlite("UPDATE procedures SET body = 'SELECT * FROM floors WHERE block_code = @Block' "
                      "WHERE name = 'sp_GetFloor'");
         }},
        {"a procedure that does not compile",
         [](ResidentsEnvironment& r) {
             r.sqlite("UPDATE procedures SET body = 'SELEC nonsense @Portion' WHERE name = 'sp_GetFloor'");
         }},
        {"a missing database file", [](ResidentsEnvironment& r) { fs::remove(r.databaseFile); }},
        {"a file that is no database",
         [](ResidentsEnvironment& r) { r.env.drive.writeFile("residents.db", std::string(4096, 'x')); }},
        {"an unknown backend", [](ResidentsEnvironment& r) { r.writeHabitraSettings("Backend=Oracle\n"); }},
        {"a connect time-out that makes no sense",
         [](ResidentsEnvironment& r) { r.writeHabitraSettings("ConnectTimeout=soon\n"); }},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        ResidentsEnvironment residents;
        ObjectPtr h = createObject("ZAN_POS.clsHabitra");
        // An empty fourth argument is passed instead of a token; the P1 look-up below must still
        // succeed with it.
        std::vector<Variant> init{"", residents.databaseFile.string(), "", ""};
        h->invoke("mtdInitDB", init);
        std::vector<Variant> block{"P1"};
        ASSERT_TRUE(h->invoke("mtdGetBlock", block).toBool());
        const std::string before = h->getProperty("JSONResult").toText();
        // The kept result must be real rows rather than "null", so that keeping it proves
        // something.
        ASSERT_NE(before.find("\"BlockCode\":\"B2\""), std::string::npos);

        // Every break happens after mtdInitDB. So the missing file, the bad file and the changed
        // settings must be noticed at the look-up itself.
        f.breakIt(residents);
        std::vector<Variant> floor{"B1"};
        EXPECT_FALSE(h->invoke("mtdGetFloor", floor).toBool());
        EXPECT_EQ(h->getProperty("JSONResult").toText(), before);
    }
}

// Every photo is written to one fixed file. A one-byte photo, a NULL photo or a missing row makes
// the look-up fail and clears ImagePath.
TEST_F(SqliteLookUps, PhotosReplaceTheFileWholeAndOnlyRealPhotosCount) {
    const fs::path data = test::sampleDataDir();
    const std::string large = test::readBinaryFile(data / "photos/large.png");
    const std::string small = test::readBinaryFile(data / "photos/small.png");
    // The second photo must be shorter, so that an exact match with it proves the file was cut to
    // its new length.
    ASSERT_GT(large.size(), small.size());

    ASSERT_TRUE(lookUp("mtdGetPersonPhoto", "E1001"));
    const fs::path file = imagePath();
    // The path does not depend on the person: the file is always photoFolder/temp.
    EXPECT_EQ(file, residents.photoFolder / "temp");
    EXPECT_EQ(test::readBinaryFile(file), large);
    // A resident's face: readable by the owner only.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for anyone
    // else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The shorter photo leaves exactly its own bytes, nothing of the first.
    ASSERT_TRUE(lookUp("mtdGetPersonPhoto", "E1002"));
    EXPECT_EQ(test::readBinaryFile(file), small);

    // Before each of these, a good look-up sets ImagePath again, so each failure is shown to clear
    // it on its own.
    for (const char* peye : {"E1003" /* one byte */, "E1004" /* null */, "E9999" /* no row */}) {
        SCOPED_TRACE(peye);
        ASSERT_TRUE(lookUp("mtdGetPersonPhoto", "E1001"));
        EXPECT_FALSE(lookUp("mtdGetPersonPhoto", peye));
        EXPECT_EQ(imagePath(), "");
    }

    // The failed look-ups cleared the property but left the file on disk. Only mtdKillImgFile
    // removes it.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(call("mtdKillImgFile").toBool());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(call("mtdKillImgFile").toBool());  // nothing to delete is fine
}

// Here the procedure itself is missing. So, unlike a photo that is empty, NULL or not found, the
// earlier path and the photo file both stay.
TEST_F(SqliteLookUps, APhotoLookUpThatFailsKeepsTheImagePath) {
    ASSERT_TRUE(lookUp("mtdGetPersonPhoto", "E1002"));
    const std::string path = imagePath();
    residents.sqlite("DELETE FROM procedures WHERE name = 'sp_GetPersonPhoto'");
    EXPECT_FALSE(lookUp("mtdGetPersonPhoto", "E1001"));
    EXPECT_EQ(imagePath(), path);
    EXPECT_EQ(test::readBinaryFile(path), test::readBinaryFile(test::sampleDataDir() / "photos/small.png"));
}

// runZanpos runs "call" with the class, then groups separated by "--". Each group is a method with
// its arguments or a property to print. The init uses empty user, password and token arguments.
TEST_F(SqliteLookUps, ZanposCallsTheClassWithTheReadmeSettings) {
    const test::ProcessResult r =
        test::runZanpos({"call", "ZAN_POS.clsHabitra", "mtdInitDB", "", residents.databaseFile.string(), "", "", "--",
                         "mtdGetFloor", "B1", "--", "JSONResult", "--", "mtdGetPersonPhoto", "E1001", "--",
                         "ImagePath"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("{\"FloorCode\":\"B1-03\",\"BlockCode\":\"B1\",\"FloorName\":\"3/F\",\"FloorLevel\":\"3\"}"),
              std::string::npos)
        << r.out;
    // The image path printed for ImagePath is the fixed temp file.
    EXPECT_NE(r.out.find((residents.photoFolder / "temp").string()), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zan_pos

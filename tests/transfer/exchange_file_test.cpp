// The exchange file: made by the (scripted) reader library, uploaded by PUT
// to a real HTTP server, archived per day.

#include <gtest/gtest.h>

#include <filesystem>

#include "reader/octopus_fixture.h"
#include "transfer/servers.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::readFile;
using test::writeFile;

constexpr std::int64_t kTwentiethOfMarch = 1774008000;  // 20/03/2026 12:00:00 UTC
// Seconds in one day; advancing the clock by this moves the run date to 21/03/2026.
constexpr std::int64_t kDay = 86400;

// Each test starts with the upload folder at C:\DOV\Upload and a retention of -30, the clock at
// 20/03/2026 noon, and a reader that reports XF0001.DAT as its file. The object is authorised
// before the test body runs.
class ExchangeFileTest : public test::OctopusTest {
protected:
    ExchangeFileTest() {
        test::configureAccess(env.drive, "[OCTOPUS_FILE]\nRWLUPLOAD=C:\\DOV\\Upload\nRETAINUPLOAD=-30\n");
        env.clock->set(Date::fromSeconds(kTwentiethOfMarch));
        env.reader->xfileName = "XF0001.DAT";
        authorise();
    }
    // Calls mtdGenXFile with the upload URL, the server user and the token, and returns the text
    // result.
    std::string genXFile(const std::string& path = "/xfile") {
        std::vector<Variant> args{Variant(server.url(path)), Variant(server.user()), Variant(token)};
        return object->invoke("mtdGenXFile", args).toText();
    }
    void upload(const std::string& name, const std::string& content) {
        writeFile(env.drive.path("DOV/Upload/" + name), content);
    }
    std::string netLogFile() const { return "NET_" + formatYearMonthDay(env.clock->now()); }

    HttpServer server;
    // token is declared after server, so server's password already exists when it is computed.
    std::string token = test::tokenFor(server.password());
};

TEST_F(ExchangeFileTest, UploadsEveryFileAndArchivesItUnderTheRunDate) {
    upload("XF0001.DAT", "first");
    // A file not made by this run is uploaded and archived as well.
    upload("XF0000.DAT", "left over");
    const std::string result = genXFile();
    ASSERT_EQ(result.size(), 128u);
    // The result is the reader's file name padded with blanks to 128 characters (10 + 118).
    EXPECT_EQ(result, "XF0001.DAT" + std::string(118, ' '));
    EXPECT_EQ(readFile(server.root() / "xfile" / "XF0001.DAT"), "first");
    EXPECT_EQ(readFile(server.root() / "xfile" / "XF0000.DAT"), "left over");
    EXPECT_EQ(readFile(env.drive.path("DOV/Upload/20-03-2026/XF0001.DAT")), "first");
    EXPECT_EQ(readFile(env.drive.path("DOV/Upload/20-03-2026/XF0000.DAT")), "left over");
    // Uploaded files are moved into the dated folder, not copied.
    EXPECT_FALSE(env.drive.exists("DOV/Upload/XF0001.DAT"));

    EXPECT_EQ(env.drive.logLines("API_"),
              std::vector<std::string>{"20/03/2026 12:00:00\tXFile\t0 File created:" + result});
    // The puts appear in name order, so XF0000 comes before XF0001.
    EXPECT_EQ(env.drive.logLines("NET_"),
              (std::vector<std::string>{"20/03/2026 12:00:00\tFile Transfer\tPut File XF0000.DAT success.",
                                        "20/03/2026 12:00:00\tFile Transfer\tPut File XF0001.DAT success."}));
    ASSERT_EQ(boxes().size(), 1u);  // the "XFile Complete" notice

    // The next day: its own archive folder; the first stays (retention -30).
    env.clock->advance(kDay);
    upload("XF0002.DAT", "second");
    EXPECT_FALSE(genXFile().empty());
    EXPECT_EQ(readFile(env.drive.path("DOV/Upload/21-03-2026/XF0002.DAT")), "second");
    EXPECT_TRUE(env.drive.exists("DOV/Upload/20-03-2026/XF0001.DAT"));
}

TEST_F(ExchangeFileTest, AnArchivedCopyIsReplacedWithoutHousekeeping) {
    // Retention 0 replaces the -30 set by the fixture.
    test::configureAccess(env.drive, "[OCTOPUS_FILE]\nRWLUPLOAD=C:\\DOV\\Upload\nRETAINUPLOAD=0\n");
    // An archived copy with the same name already exists.
    upload("20-03-2026/XF0001.DAT", "archived earlier");
    upload("XF0001.DAT", "made again");
    EXPECT_FALSE(genXFile().empty());
    // Housekeeping with retention 0 would have removed today's folder.
    EXPECT_EQ(readFile(env.drive.path("DOV/Upload/20-03-2026/XF0001.DAT")), "made again");
}

TEST_F(ExchangeFileTest, AFailedUploadStopsTheRunAndLeavesTheRestInPlace) {
    // The server refuses the second of three: only its URL contains "locked".
    for (const char* name : {"A.DAT", "B-locked.DAT", "C.DAT"}) upload(name, name);
    // A failed run returns an empty string. A.DAT was already archived; B and C stay in the upload
    // folder.
    EXPECT_EQ(genXFile(), std::string());
    EXPECT_TRUE(env.drive.exists("DOV/Upload/20-03-2026/A.DAT"));
    EXPECT_TRUE(env.drive.exists("DOV/Upload/B-locked.DAT"));
    EXPECT_TRUE(env.drive.exists("DOV/Upload/C.DAT"));
    EXPECT_FALSE(fs::exists(server.root() / "xfile" / "C.DAT"));
    const auto net = env.drive.logLines("NET_");
    EXPECT_EQ(net.back(), "20/03/2026 12:00:00\tFile Transfer\tPut File Failed.");
    // One failure gives two log lines, "PUT" and "Put", after A's success line.
    EXPECT_EQ(net[net.size() - 2], "20/03/2026 12:00:00\tFile Transfer\tPUT File Failed.");
    EXPECT_EQ(net[net.size() - 3], "20/03/2026 12:00:00\tFile Transfer\tPut File A.DAT success.");
    // The operator saw the upload failure message.
    EXPECT_NE(boxes().back().title.find("999999"), std::string::npos) << boxes().back().title;
}

TEST_F(ExchangeFileTest, AReaderErrorIsLoggedAndShownAndNothingMoves) {
    upload("XF0001.DAT", "waiting");
    // XFile answers -1 just once, then returns to its default.
    env.reader->queue("XFile", -1);
    EXPECT_EQ(genXFile(), std::string());
    EXPECT_EQ(env.drive.logLines("API_"), std::vector<std::string>{"20/03/2026 12:00:00\tXFile\t-1"});
    EXPECT_TRUE(env.drive.exists("DOV/Upload/XF0001.DAT"));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(boxes().size(), 1u);
    // Not authorised: the notice, no call to the reader.
    ObjectPtr other = createObject("ZAN_POS.clsOctopus");
    env.reader->clearCalls();
    std::vector<Variant> args{Variant(server.url("/xfile")), Variant(server.user()), Variant(token)};
    EXPECT_EQ(other->invoke("mtdGenXFile", args), Variant(""));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes().back().title, "Access Denied");
    EXPECT_EQ(boxes().back().text, "You are not authorised to use the Octopus Device!");
    EXPECT_EQ(env.reader->count("XFile"), 0);
}

}  // namespace
}  // namespace zan_pos

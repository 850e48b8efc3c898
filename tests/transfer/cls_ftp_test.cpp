// The FTP client class against a real FTP server on loopback.

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/automation_error.h"
#include "frame/registry.h"
#include "support/test_environment.h"
#include "transfer/servers.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::FtpServer;
using test::randomBytes;
using test::readFile;
using test::writeFile;

using Progress = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Each test gets a fresh environment, a loopback FTP server and a new clsFTP object. env is
// declared first, so the services exist before createObject runs. progress collects every
// FileTransferProgress event in order.
class FtpClientTest : public ::testing::Test {
protected:
    FtpClientTest() {
        // Each event is stored as the pair (args[0], args[1]); the expectations below read these
        // as bytes done and total.
        ftp->connectEvents([this](std::string_view event, std::vector<Variant>& args) {
            if (event == "FileTransferProgress") progress.emplace_back(args[0].toI4(), args[1].toI4());
        });
    }

    Variant call(const std::string& member, std::vector<Variant> args = {}) { return ftp->invoke(member, args); }
    // Passes 2 to SetTransferType only when binary is true; with false, the object keeps whatever
    // type it already had.
    bool connect(bool binary = true) {
        if (binary) call("SetTransferType", {Variant(2)});
        return call("OpenConnection", {Variant(server.address()), Variant(server.user()), Variant(server.password())})
            .toBool();
    }
    std::string lastError() { return ftp->getProperty("LastErrorMessage").toText(); }
    // Local files sit directly under the temporary drive root.
    fs::path local(const std::string& name) const { return env.drive.root() / name; }

    test::TestEnvironment env;
    FtpServer server;
    ObjectPtr ftp = createObject("ZAN_POS.clsFTP");
    Progress progress;
};

// 510 bytes is exactly two chunks of 255, giving events at 255 and 510, followed by one more event
// for the total.
TEST_F(FtpClientTest, ChunkedUploadRaisesProgressPer255BytesThenTheTotal) {
    ASSERT_TRUE(connect());
    const std::string content = randomBytes(510);
    writeFile(local("up.bin"), content);
    // The names are padded with blanks and passed in a vector that invoke can write back into,
    // which is how the trimming becomes visible.
    std::vector<Variant> args{Variant("  " + local("up.bin").string() + " "), Variant(" up.bin  ")};
    ASSERT_TRUE(ftp->invoke("FTPUploadFile", args).toBool()) << lastError();
    // Both names were trimmed in place.
    EXPECT_EQ(args[0].toText(), local("up.bin").string());
    EXPECT_EQ(args[1].toText(), "up.bin");
    EXPECT_EQ(progress, (Progress{{255, 510}, {510, 510}, {510, 510}}));
    EXPECT_EQ(readFile(server.root() / "up.bin"), content);
}

TEST_F(FtpClientTest, ChunkedDownloadsKeepTheCadenceAndTheBytes) {
    ASSERT_TRUE(connect());
    struct Case {
        std::size_t size;
        Progress expected;
    };
    // 256 gives one whole-chunk event (255) and then the total. 254 is less than one chunk, so
    // only the total appears. 765 is three whole chunks, then the total again.
    const Case cases[] = {
        {256, {{255, 256}, {256, 256}}},
        {254, {{254, 254}}},
        {765, {{255, 765}, {510, 765}, {765, 765}, {765, 765}}},
    };
    for (const auto& c : cases) {
        // The seed is the size, so each case writes different bytes and a stale file from the
        // previous case cannot pass.
        const std::string content = randomBytes(c.size, static_cast<unsigned>(c.size));
        writeFile(server.root() / "down.bin", content);
        progress.clear();
        std::vector<Variant> args{Variant(local("down.bin").string()), Variant("down.bin")};
        ASSERT_TRUE(ftp->invoke("FTPDownloadFile", args).toBool()) << lastError();
        EXPECT_EQ(progress, c.expected) << c.size;
        EXPECT_EQ(readFile(local("down.bin")), content) << c.size;
    }
    // A longer file: one event per whole chunk, then the total.
    writeFile(server.root() / "long.bin", randomBytes(100000));
    // Clears the events left by the small cases.
    progress.clear();
    std::vector<Variant> args{Variant(local("long.bin").string()), Variant("long.bin")};
    ASSERT_TRUE(ftp->invoke("FTPDownloadFile", args).toBool());
    // 100000 / 255 = 392 whole chunks (99960 bytes), plus one event for the total, gives 393
    // events.
    ASSERT_EQ(progress.size(), 100000u / 255 + 1);
    // Index 391 is the last whole-chunk event: 392 × 255 = 99960 of 100000.
    EXPECT_EQ(progress[391], (std::pair<std::int32_t, std::int32_t>{392 * 255, 100000}));
    EXPECT_EQ(progress.back(), (std::pair<std::int32_t, std::int32_t>{100000, 100000}));
}

TEST_F(FtpClientTest, AMissingRemoteFileIsReportedInBothErrorTexts) {
    ASSERT_TRUE(connect());
    std::vector<Variant> args{Variant(local("none.bin").string()), Variant("none.bin")};
    EXPECT_FALSE(ftp->invoke("FTPDownloadFile", args).toBool());
    // LastErrorMessage wraps the text with the member name and a code, while
    // SimpleLastErrorMessage holds only the message.
    EXPECT_EQ(lastError(), "FTPDownloadFile() Error - Code: -1 Message: FTP File Doesn't Exist");
    EXPECT_EQ(ftp->getProperty("SimpleLastErrorMessage"), Variant("FTP File Doesn't Exist"));
    // A failed download must not create the local file.
    EXPECT_FALSE(fs::exists(local("none.bin")));
}

TEST_F(FtpClientTest, DirectoryAndFileOperations) {
    ASSERT_TRUE(connect());
    EXPECT_EQ(ftp->getProperty("FTPDirectory"), Variant("/"));
    ASSERT_TRUE(call("CreateFTPDirectory", {Variant("pub")}).toBool()) << lastError();
    // A relative folder resolves against the current one and reads back as an absolute path.
    ftp->setProperty("FTPDirectory", Variant("pub"));
    EXPECT_EQ(ftp->getProperty("FTPDirectory"), Variant("/pub"));

    // Relative names now resolve in /pub; blanks in a size query match any character.
    writeFile(local("a b.txt"), "0123456789");
    ASSERT_TRUE(call("SimpleFTPPutFile", {Variant(local("a b.txt").string()), Variant("a b.txt")}).toBool())
        << lastError();
    EXPECT_EQ(readFile(server.root() / "pub" / "a b.txt"), "0123456789");
    // The name contains a blank, which goes through the pattern-matching path; a plain name does
    // not.
    EXPECT_EQ(call("GetFTPFileSize", {Variant("a b.txt")}), Variant(10));
    EXPECT_EQ(call("GetFTPFileSize", {Variant("/pub/a b.txt")}), Variant(10));
    // -1 means the file was not found.
    EXPECT_EQ(call("GetFTPFileSize", {Variant("absent.txt")}), Variant(-1));

    ASSERT_TRUE(call("RenameFTPFile", {Variant("a b.txt"), Variant("c.txt")}).toBool()) << lastError();
    EXPECT_EQ(call("GetFTPFileSize", {Variant("c.txt")}), Variant(10));  // a plain name: no listing needed
    EXPECT_EQ(call("GetFTPFileSize", {Variant("a b.txt")}), Variant(-1));
    // Backslashes in the remote name are accepted as separators.
    ASSERT_TRUE(call("SimpleFTPGetFile", {Variant(local("c.txt").string()), Variant("\\pub\\c.txt")}).toBool())
        << lastError();
    EXPECT_EQ(readFile(local("c.txt")), "0123456789");

    // The server refuses: its reply is the full error text, in the reply buffer.
    EXPECT_FALSE(call("RemoveFTPDirectory", {Variant("/pub")}).toBool());
    const std::string refused = lastError();
    // The error text is the whole 2048-character reply buffer, beginning with the server's 550
    // code.
    ASSERT_EQ(refused.size(), 2048u);
    EXPECT_EQ(refused.substr(0, 3), "550");
    EXPECT_FALSE(ftp->getProperty("SimpleLastErrorMessage").toText().empty());

    EXPECT_TRUE(call("DeleteFTPFile", {Variant("c.txt")}).toBool()) << lastError();
    // The second delete fails because the file is already gone.
    EXPECT_FALSE(call("DeleteFTPFile", {Variant("c.txt")}).toBool());
    ftp->setProperty("FTPDirectory", Variant("/"));
    // /pub is empty now, so it can be removed.
    EXPECT_TRUE(call("RemoveFTPDirectory", {Variant("pub")}).toBool()) << lastError();
    EXPECT_FALSE(fs::exists(server.root() / "pub"));
    // A folder that does not exist leaves the current one as it was.
    ftp->setProperty("FTPDirectory", Variant("nowhere"));
    EXPECT_EQ(ftp->getProperty("FTPDirectory"), Variant("/"));
}

TEST_F(FtpClientTest, ActiveAndPassiveModesBothMoveFiles) {
    // SetMode is called before each connect, and the connection is closed at the end of each pass
    // so the next pass starts fresh.
    for (const bool active : {true, false}) {
        call("SetMode", {Variant(active)});
        ASSERT_TRUE(connect()) << lastError();
        // Different seeds per mode, so the second pass cannot succeed by reading files left from
        // the first.
        const std::string content = randomBytes(3000, active ? 7 : 8);
        writeFile(local("m.bin"), content);
        std::vector<Variant> up{Variant(local("m.bin").string()), Variant("m.bin")};
        ASSERT_TRUE(ftp->invoke("FTPUploadFile", up).toBool()) << active << lastError();
        std::vector<Variant> down{Variant(local("back.bin").string()), Variant("m.bin")};
        ASSERT_TRUE(ftp->invoke("FTPDownloadFile", down).toBool()) << active << lastError();
        EXPECT_EQ(readFile(local("back.bin")), content);
        call("CloseConnection");
    }
}

TEST_F(FtpClientTest, GetLatestFileChoosesTheHighestNumberOfTheType) {
    ASSERT_TRUE(connect());
    struct Case {
        std::vector<std::string> files;
        std::string type;
        bool result;
        std::string name;
    };
    // The second argument is in and out. When no entry is of the asked type the call fails, yet it
    // still writes the first listed name. A single entry is returned whatever its type, and an
    // empty listing leaves the argument as it was.
    const Case cases[] = {
        {{"X.1-3", "X.2-7", "Y.3-9"}, "X", true, "X.2-7"},
        {{"X.1-3", "X.2-7", "Y.3-9"}, "Y", true, "Y.3-9"},
        {{"X.1-3", "X.2-7", "Y.3-9"}, "Z", false, "X.1-3"},  // only other types
        {{"Y.3-9"}, "X", true, "Y.3-9"},                     // a single entry is taken as it is
        {{}, "X", true, "unchanged"},                        // nothing listed
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own server folder so listings never mix.
        const std::string folder = "list" + std::to_string(n++);
        fs::create_directories(server.root() / folder);
        for (const auto& f : c.files) writeFile(server.root() / folder / f, "x");
        std::vector<Variant> args{Variant("/" + folder), Variant("unchanged"), Variant(c.type)};
        EXPECT_EQ(ftp->invoke("GetLatestFile", args).toBool(), c.result) << folder;
        EXPECT_EQ(args[1].toText(), c.name) << folder;
        // Every case, including the successful ones, leaves an error text containing code 18.
        EXPECT_NE(lastError().find("GetLatestFile() Error - Code: 18"), std::string::npos) << lastError();
    }
    // An entry of the type whose number is not a number cannot be compared.
    fs::create_directories(server.root() / "bad");
    writeFile(server.root() / "bad" / "X.1-3", "x");
    writeFile(server.root() / "bad" / "X.2-seven", "x");
    std::vector<Variant> args{Variant("/bad"), Variant(""), Variant("X")};
    // "X.2-seven" has no number after the dash, and the call throws instead of returning false.
    EXPECT_THROW(ftp->invoke("GetLatestFile", args), AutomationError);
}

TEST_F(FtpClientTest, ARefusedLoginKeepsThePasswordOutOfTheErrorTexts) {
    const std::string wrong = "wrong-Pa55word";
    EXPECT_FALSE(call("OpenConnection", {Variant(server.address()), Variant(server.user()), Variant(wrong)}).toBool());
    const std::string text = lastError() + ftp->getProperty("SimpleLastErrorMessage").toText();
    // The server's 530 refusal begins the text, and the wrong password must appear in neither
    // error text.
    EXPECT_EQ(lastError().substr(0, 3), "530");
    EXPECT_EQ(text.find(wrong), std::string::npos);
    // Nothing can be moved without a connection.
    writeFile(local("x.bin"), "x");
    std::vector<Variant> args{Variant(local("x.bin").string()), Variant("x.bin")};
    // The refused login leaves no connection, so the upload fails.
    EXPECT_FALSE(ftp->invoke("FTPUploadFile", args).toBool());
}

TEST_F(FtpClientTest, ADownloadCutOffHalfWayLeavesNoFile) {
    ASSERT_TRUE(connect());
    writeFile(server.root() / "big.cut", randomBytes(20000));
    // A local copy is written first, so the test can check that the failed download leaves it
    // alone.
    writeFile(local("big.cut"), "the previous copy");
    std::vector<Variant> args{Variant(local("big.cut").string()), Variant("big.cut")};
    EXPECT_FALSE(ftp->invoke("FTPDownloadFile", args).toBool());
    EXPECT_NE(lastError().find("InternetReadFile"), std::string::npos) << lastError();
    // The earlier file is untouched and no partial file is left beside it.
    EXPECT_EQ(readFile(local("big.cut")), "the previous copy");
    // Looks for any name containing ".part" directly under the drive root.
    for (const auto& entry : fs::directory_iterator(env.drive.root()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

TEST_F(FtpClientTest, AShortDownloadFailsInEitherTransferType) {
    writeFile(server.root() / "half.cut", randomBytes(20000, 9));
    // Covers both transfer types and both get members; the local copy is rewritten before every
    // attempt.
    for (const bool binary : {false, true}) {
        ASSERT_TRUE(connect(binary));
        for (const char* member : {"SimpleFTPGetFile", "FTPDownloadFile"}) {
            writeFile(local("half.cut"), "the previous copy");
            std::vector<Variant> args{Variant(local("half.cut").string()), Variant("half.cut")};
            EXPECT_FALSE(ftp->invoke(member, args).toBool()) << member << " binary " << binary;
            // Written as a bool check, so a failure prints only the member and type, not the file
            // content.
            EXPECT_TRUE(readFile(local("half.cut")) == "the previous copy") << member << " binary " << binary;
        }
        call("CloseConnection");
    }
}

TEST(FtpClientErrors, ErrorTextsAreWholeWhateverThePassword) {
    test::TestEnvironment env;
    // The address uses the port from freeLoopbackPort, which this test calls closed.
    const std::string closed = "127.0.0.1:" + std::to_string(test::freeLoopbackPort());
    // Passwords of one, seven and 300 characters; the connection error must stay whole and carry
    // no "***" mask, whatever the length.
    for (const std::string& password : {std::string("connect"), std::string("a"), std::string(300, 'p')}) {
        ObjectPtr ftp = createObject("ZAN_POS.clsFTP");
        std::vector<Variant> args{Variant(closed), Variant("reader"), Variant(password)};
        EXPECT_FALSE(ftp->invoke("OpenConnection", args).toBool());
        const std::string simple = ftp->getProperty("SimpleLastErrorMessage").toText();
        EXPECT_NE(simple.find("Failed to connect to 127.0.0.1"), std::string::npos) << simple;
        EXPECT_NE(simple.find("Couldn't connect to server"), std::string::npos) << simple;
        EXPECT_EQ(simple.find("***"), std::string::npos) << simple;
    }
}

TEST(FtpClientTimeouts, ASilentServerEndsTheCallAtTheTimeOut) {
    test::TestEnvironment env;
    // The settings give short time-outs: ConnectTimeout=2 and StallTimeout=1.
    env.drive.writeSettings("[TRANSFER]\nConnectTimeout=2\nStallTimeout=1\n");
    test::SilentServer silent;
    ObjectPtr ftp = createObject("ZAN_POS.clsFTP");
    std::vector<Variant> args{Variant(silent.address()), Variant("u"), Variant("p")};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ftp->invoke("OpenConnection", args).toBool());
    // A guard against a hang, far above the configured time-outs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // The failure is reported as an InternetConnect() error.
    EXPECT_NE(ftp->getProperty("LastErrorMessage").toText().find("InternetConnect() Error"), std::string::npos);
}

}  // namespace
}  // namespace zan_pos

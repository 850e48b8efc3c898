// The card terminal's FTP transfers against a real FTP server.

#include <gtest/gtest.h>

#include <filesystem>

#include "reader/octopus_fixture.h"
#include "transfer/servers.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::FtpServer;
using test::readFile;
using test::writeFile;

class ReaderFtpTest : public test::OctopusTest {
protected:
    ReaderFtpTest() {
        test::configureAccess(env.drive, "[OCTOPUS_FILE]\nRWLDOWNLOAD=C:\\DOV\\Download\n");
    }
    std::vector<Variant> login() {
        return {Variant(server.address()), Variant(server.user()), Variant(token)};
    }
    bool download(const std::string& folder, const std::string& type) {
        auto args = login();
        args.emplace_back(folder);
        args.emplace_back(type);
        return object->invoke("mtdFTPDownloadFile", args).toBool();
    }
    std::vector<std::string> netLog() const { return env.drive.logLines("NET_"); }
    std::vector<std::string> downloads() const { return env.drive.names("DOV/Download"); }

    FtpServer server;
    std::string token = test::tokenFor(server.password());
};

TEST_F(ReaderFtpTest, UploadsAndDeletesWithADecryptedPassword) {
    writeFile(env.drive.path("DOV/Upload/XF.DAT"), "exchange data, no line ends");
    auto args = login();
    args.emplace_back("C:\\DOV\\Upload\\XF.DAT");
    args.emplace_back("XF.DAT");
    ASSERT_TRUE(object->invoke("mtdFTPUploadFile", args).toBool());
    EXPECT_EQ(readFile(server.root() / "XF.DAT"), "exchange data, no line ends");

    auto del = login();
    del.emplace_back("XF.DAT");
    EXPECT_TRUE(object->invoke("mtdFTPDeleteFile", del).toBool());
    EXPECT_FALSE(fs::exists(server.root() / "XF.DAT"));
    EXPECT_FALSE(object->invoke("mtdFTPDeleteFile", del).toBool());
    // A token for another password: the login fails, nothing is logged.
    del[2] = Variant(test::tokenFor("another password"));
    EXPECT_FALSE(object->invoke("mtdFTPDeleteFile", del).toBool());
    EXPECT_EQ(env.drive.everyLogLine(), std::vector<std::string>{});
}

TEST_F(ReaderFtpTest, DownloadsTheLatestFileOfTheTypeAndDropsTheOlderOnes) {
    writeFile(server.root() / "out" / "CCHS.1-3", "old");
    writeFile(server.root() / "out" / "CCHS.2-12", "newest CCHS file");
    writeFile(server.root() / "out" / "CCHS.3-9", "older");
    writeFile(env.drive.path("DOV/Download/CCHOLD"), "superseded");
    writeFile(env.drive.path("DOV/Download/ABC001"), "another type");
    ASSERT_TRUE(download("/out", "CCHS"));
    EXPECT_EQ(downloads(), (std::vector<std::string>{"ABC001", "CCHS.2-12"}));
    EXPECT_EQ(readFile(env.drive.path("DOV/Download/CCHS.2-12")), "newest CCHS file");
    EXPECT_EQ(env.drive.everyLogLine(), std::vector<std::string>{});
}

TEST_F(ReaderFtpTest, NoFileOfTheTypeIsAFailureWithItsLogLine) {
    writeFile(server.root() / "out" / "ABC.1-1", "a");
    writeFile(server.root() / "out" / "ABC.1-2", "b");
    EXPECT_FALSE(download("/out", "CCHS"));
    EXPECT_EQ(netLog(), std::vector<std::string>{"17/10/2011 23:59:59\tFile Transfer\tFTP Download Failed"});
}

TEST_F(ReaderFtpTest, AHostileListingNeverWritesOutsideTheDownloadFolder) {
    for (const char* listing : {"../evil-1", "a/b.X-9", "sub\\X.1-3", "X.1-2\r"}) {
        fs::remove_all(server.root() / "out");
        writeFile(server.root() / "out" / ".listing", listing);
        const auto before = netLog().size();
        EXPECT_FALSE(download("/out", "X")) << listing;
        ASSERT_EQ(netLog().size(), before + 1) << listing;
        EXPECT_EQ(netLog().back(), "17/10/2011 23:59:59\tFile Transfer\tFTP Download Failed");
    }
    EXPECT_TRUE(downloads().empty());
    for (const auto& e : fs::recursive_directory_iterator(env.drive.root()))
        EXPECT_EQ(e.path().filename().string().find("evil"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace zan_pos

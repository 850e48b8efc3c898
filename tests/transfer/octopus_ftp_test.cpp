// The card terminal's FTP transfers against a real FTP server.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/pending_file.h"

#include "reader/octopus_fixture.h"
#include "transfer/servers.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::FtpServer;
using test::randomBytes;
using test::readFile;
using test::writeFile;

// Each test gets a fresh FTP server and a download folder mapped onto the test drive. The helpers
// put the login values first and the method's own arguments after them.
class ReaderFtpTest : public test::OctopusTest {
protected:
    ReaderFtpTest() {
        // Maps the terminal's download folder onto DOV/Download of the test drive, which
        // downloads() lists; upload sources are given as full paths by each call.
        test::configureAccess(env.drive, "[OCTOPUS_FILE]\nRWLDOWNLOAD=C:\\DOV\\Download\n");
    }
    // The third value is a token made by tokenFor, not the plain password. The login succeeds only
    // if the object turns it back into the server's password, as the wrong-token case shows.
    std::vector<Variant> login() {
        return {Variant(server.address()), Variant(server.user()), Variant(token)};
    }
    bool download(const std::string& folder, const std::string& type) {
        auto args = login();
        args.emplace_back(folder);
        args.emplace_back(type);
        return object->invoke("mtdFTPDownloadFile", args).toBool();
    }
    bool upload(const std::string& local, const std::string& remote) {
        auto args = login();
        args.emplace_back(local);
        args.emplace_back(remote);
        return object->invoke("mtdFTPUploadFile", args).toBool();
    }
    std::vector<std::string> netLog() const { return env.drive.logLines("NET_"); }
    std::vector<std::string> downloads() const { return env.drive.names("DOV/Download"); }

    FtpServer server;
    // Declared after server so that server already exists when this initialiser runs, since
    // members are built in declaration order.
    std::string token = test::tokenFor(server.password());
};

TEST_F(ReaderFtpTest, UploadsAndDeletesWithADecryptedPassword) {
    writeFile(env.drive.path("DOV/Upload/XF.DAT"), "exchange data, no line ends");
    auto args = login();
    args.emplace_back("C:\\DOV\\Upload\\XF.DAT");
    args.emplace_back("XF.DAT");
    // The Windows-style source path resolves to DOV/Upload on the test drive, where the file was
    // just written.
    ASSERT_TRUE(object->invoke("mtdFTPUploadFile", args).toBool());
    EXPECT_EQ(readFile(server.root() / "XF.DAT"), "exchange data, no line ends");

    // The delete takes the login and the remote name only. The second delete fails because the
    // file is already gone.
    auto del = login();
    del.emplace_back("XF.DAT");
    EXPECT_TRUE(object->invoke("mtdFTPDeleteFile", del).toBool());
    EXPECT_FALSE(fs::exists(server.root() / "XF.DAT"));
    EXPECT_FALSE(object->invoke("mtdFTPDeleteFile", del).toBool());
    // A token for another password: the login fails, nothing is logged.
    del[2] = Variant(test::tokenFor("another password"));
    EXPECT_FALSE(object->invoke("mtdFTPDeleteFile", del).toBool());
    // Checked after the successful upload and delete as well, so none of these calls, passing or
    // failing, writes any log line.
    EXPECT_EQ(env.drive.everyLogLine(), std::vector<std::string>{});
}

TEST_F(ReaderFtpTest, DownloadsTheLatestFileOfTheTypeAndDropsTheOlderOnes) {
    writeFile(server.root() / "out" / "CCHS.1-3", "old");
    // The number after the dash picks the newest: 12 beats 9 and 3 as integers, though "9" would
    // win if compared as text.
    writeFile(server.root() / "out" / "CCHS.2-12", "newest CCHS file");
    writeFile(server.root() / "out" / "CCHS.3-9", "older");
    writeFile(env.drive.path("DOV/Download/CCHOLD"), "superseded");
    writeFile(env.drive.path("DOV/Download/ABC001"), "another type");
    ASSERT_TRUE(download("/out", "CCHS"));
    // After the download the old local CCHOLD is gone while ABC001 is untouched.
    EXPECT_EQ(downloads(), (std::vector<std::string>{"ABC001", "CCHS.2-12"}));
    EXPECT_EQ(readFile(env.drive.path("DOV/Download/CCHS.2-12")), "newest CCHS file");
    EXPECT_EQ(env.drive.everyLogLine(), std::vector<std::string>{});
}

TEST_F(ReaderFtpTest, NoFileOfTheTypeIsAFailureWithItsLogLine) {
    writeFile(server.root() / "out" / "ABC.1-1", "a");
    writeFile(server.root() / "out" / "ABC.1-2", "b");
    // ABC files alone do not satisfy type CCHS, so the call fails and writes exactly one net log
    // line.
    EXPECT_FALSE(download("/out", "CCHS"));
    EXPECT_EQ(netLog(), std::vector<std::string>{"17/10/2011 23:59:59\tFile Transfer\tFTP Download Failed"});
}

TEST_F(ReaderFtpTest, AHostileListingNeverWritesOutsideTheDownloadFolder) {
    // Each listing names a file the terminal must not write: a parent step, a forward or back
    // slash, or a trailing carriage return.
    for (const char* listing : {"../evil-1", "a/b.X-9", "sub\\X.1-3", "X.1-2\r"}) {
        fs::remove_all(server.root() / "out");
        // The test relies on the server giving this file's text as the folder's listing, so the
        // hostile names need not exist as files.
        writeFile(server.root() / "out" / ".listing", listing);
        const auto before = netLog().size();
        EXPECT_FALSE(download("/out", "X")) << listing;
        // Exactly one log line per rejected listing, so a bad name fails the whole call instead of
        // being skipped silently.
        ASSERT_EQ(netLog().size(), before + 1) << listing;
        EXPECT_EQ(netLog().back(), "17/10/2011 23:59:59\tFile Transfer\tFTP Download Failed");
    }
    EXPECT_TRUE(downloads().empty());
    // Scans the whole test drive, not only the download folder, for any file whose name came from
    // a listing.
    for (const auto& e : fs::recursive_directory_iterator(env.drive.root()))
        EXPECT_EQ(e.path().filename().string().find("evil"), std::string::npos) << e.path();
}

TEST_F(ReaderFtpTest, ReaderFilesTravelByteForByte) {
    // Every byte value, CR and LF included, as binary reader files hold them.
    const std::string content = randomBytes(300000, 3);
    // The same 300000 random bytes go both ways. A line-end conversion such as FTP's ASCII mode
    // would alter CR and LF bytes and make the comparisons fail.
    writeFile(server.root() / "out" / "CCHS.1-4", content);
    ASSERT_TRUE(download("/out", "CCHS"));
    // EXPECT_TRUE with == keeps gtest from printing hundreds of kilobytes of binary on a mismatch.
    EXPECT_TRUE(readFile(env.drive.path("DOV/Download/CCHS.1-4")) == content);

    writeFile(env.drive.path("DOV/Upload/XF.DAT"), content);
    ASSERT_TRUE(upload("C:\\DOV\\Upload\\XF.DAT", "XF.DAT"));
    EXPECT_TRUE(readFile(server.root() / "XF.DAT") == content);
}

TEST_F(ReaderFtpTest, AShortDownloadFailsAndKeepsTheEarlierFiles) {
    // The server sends half of the newest file and reports the transfer complete.
    writeFile(server.root() / "out" / "CCHS.cut-9", randomBytes(300000, 4));
    // A local copy with the same name must survive the cut transfer, so the download cannot write
    // straight over its target.
    writeFile(env.drive.path("DOV/Download/CCHS.cut-9"), "the earlier good copy");
    writeFile(env.drive.path("DOV/Download/CCHS.1-3"), "an older file");
    EXPECT_FALSE(download("/out", "CCHS"));
    EXPECT_EQ(readFile(env.drive.path("DOV/Download/CCHS.cut-9")), "the earlier good copy");
    // CCHS.1-3 is still there: older files of the type are not dropped when the newest one arrives
    // incomplete.
    EXPECT_EQ(downloads(), (std::vector<std::string>{"CCHS.1-3", "CCHS.cut-9"}));
    EXPECT_EQ(netLog(), std::vector<std::string>{"17/10/2011 23:59:59\tFile Transfer\tFTP Download Failed"});
}

TEST_F(ReaderFtpTest, ProxiesNamedInTheEnvironmentNeverSeeTheLogin) {
    test::Proxy proxy;
    const std::string url = "http://" + proxy.address();
    // Every spelling of the proxy variables points at a live proxy, so any transfer that honoured
    // them would appear in its log.
    test::ScopedEnvironment proxies({{"all_proxy", url}, {"ALL_PROXY", url}, {"ftp_proxy", url}, {"FTP_PROXY", url}});
    writeFile(server.root() / "out" / "CCHS.1-1", "reader file");
    EXPECT_TRUE(download("/out", "CCHS"));
    writeFile(env.drive.path("DOV/Upload/XF.DAT"), "exchange");
    EXPECT_TRUE(upload("C:\\DOV\\Upload\\XF.DAT", "XF.DAT"));
    EXPECT_EQ(readFile(server.root() / "XF.DAT"), "exchange");
    // carried() empty means the proxy saw no request at all, neither for the download nor for the
    // upload.
    EXPECT_TRUE(proxy.carried().empty()) << proxy.carried().front();
}

TEST_F(ReaderFtpTest, TheNextDownloadRemovesWhatAKilledOneLeftBehind) {
    const fs::path target = env.drive.path("DOV/Download/CCHS.1-1");
    fs::create_directories(target.parent_path());
    // A download killed part way: its process ends without cleaning up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes through a PendingFile and leaves with _exit, which skips its destructor, so
    // the partial file stays on disk as a crash would leave it.
    if (child == 0) {
        platform::PendingFile killed(target);
        killed.write("half of a file", 14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // That leftover is the only file in the folder before the download runs.
    ASSERT_EQ(downloads().size(), 1u);
    // A download still running in this process keeps its file.
    platform::PendingFile running(env.drive.path("DOV/Download/ABC.1-1"));

    writeFile(server.root() / "out" / "CCHS.2-2", "reader file");
    ASSERT_TRUE(download("/out", "CCHS"));
    const auto left = downloads();
    ASSERT_EQ(left.size(), 2u);
    // The live writer's file keeps its .ABC.1-1.part prefix. The killed writer's leftover is gone,
    // and CCHS.1-1 itself never appeared.
    EXPECT_EQ(left[0].find(".ABC.1-1.part"), 0u) << left[0];
    EXPECT_EQ(left[1], "CCHS.2-2");
}

TEST_F(ReaderFtpTest, AnOversizedListingFailsCleanly) {
    // About 12 MB of listing: far more names than any reader folder holds.
    // The newest name is a real file: without a cap it would be fetched.
    std::string names;
    // 150000 numbered entries, each a distinct CCHS name with no file behind it.
    for (int i = 0; i < 150000; ++i)
        names += "CCHS.an_entry_of_a_long_listing_" + std::to_string(i) + "-" + std::to_string(i) + "\n";
    // The highest number comes last, so only a reader of the whole listing reaches it, and it is a
    // real file. The expected failure with an empty folder shows the listing is refused outright
    // rather than partly used.
    names += "CCHS.newest-999999\n";
    writeFile(server.root() / "out" / ".listing", names);
    writeFile(server.root() / "out" / "CCHS.newest-999999", "reader file");
    EXPECT_FALSE(download("/out", "CCHS"));
    EXPECT_TRUE(downloads().empty());
    EXPECT_EQ(netLog(), std::vector<std::string>{"17/10/2011 23:59:59\tFile Transfer\tFTP Download Failed"});
}

}  // namespace
}  // namespace zan_pos

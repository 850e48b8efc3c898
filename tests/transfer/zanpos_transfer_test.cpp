// zanpos ftp and zanpos web against real servers, and an exchange file of
// the simulated reader uploaded through zanpos call.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "frame/text.h"
#include "reader/octopus_fixture.h"
#include "support/run_zanpos.h"
#include "transfer/servers.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::randomBytes;
using test::readFile;
using test::runZanpos;
using test::writeFile;

TEST(ZanposFtp, PutListGetAndRemoveWithThePasswordOnStandardInput) {
    test::TempDrive drive;
    test::FtpServer server;
    const std::string content = randomBytes(2600);
    writeFile(drive.root() / "f.bin", content);
    // The password travels on standard input followed by a newline, so one input line carries it
    // and it never appears on the command line.
    const std::string pw = server.password() + "\n";
    // Every call shares this prefix; each run appends its own subcommand words after the server
    // address.
    const std::vector<std::string> login{"ftp", "--user", server.user(), "--passive", server.address()};
    auto run = [&](std::vector<std::string> words, const std::string& input) {
        std::vector<std::string> args = login;
        args.insert(args.end(), words.begin(), words.end());
        return runZanpos(args, {}, input);
    };

    auto put = run({"put", (drive.root() / "f.bin").string(), "f.bin"}, pw);
    ASSERT_EQ(put.exitCode, 0) << put.err;
    EXPECT_EQ(readFile(server.root() / "f.bin"), content);
    // Not a terminal: plain progress lines, the last one the total.
    EXPECT_NE(put.err.find("progress 255/2600\n"), std::string::npos) << put.err;
    // "progress 2600/2600\n" is 9 + 9 + 1 = 19 characters, so this checks that the last line is
    // the total; an err shorter than 19 makes substr throw std::out_of_range and fail the test.
    EXPECT_EQ(put.err.substr(put.err.size() - 19), "progress 2600/2600\n");

    auto ls = run({"ls"}, pw);
    ASSERT_EQ(ls.exitCode, 0) << ls.err;
    // The listing must show the 2600-byte size and the name as the last word of a line.
    EXPECT_NE(ls.out.find("2600"), std::string::npos);
    EXPECT_NE(ls.out.find(" f.bin\n"), std::string::npos) << ls.out;

    auto get = run({"get", "f.bin", (drive.root() / "g.bin").string()}, pw);
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(readFile(drive.root() / "g.bin"), content);

    // The wrong password must get the server's 530 reply and exit code 1, must not be echoed on
    // either stream, and must leave the file in place.
    auto refused = run({"rm", "f.bin"}, "Wr0ng-pass\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("530"), std::string::npos) << refused.err;
    EXPECT_EQ((refused.out + refused.err).find("Wr0ng-pass"), std::string::npos);
    EXPECT_TRUE(fs::exists(server.root() / "f.bin"));

    EXPECT_EQ(run({"rm", "f.bin"}, pw).exitCode, 0);
    EXPECT_FALSE(fs::exists(server.root() / "f.bin"));
    // A missing file name gives exit code 2, distinct from the 1 of a refused login.
    EXPECT_EQ(run({"rm"}, pw).exitCode, 2);
}

TEST(ZanposWeb, LatestGetAndPutThroughTheCardTerminal) {
    test::TempDrive drive;
    drive.makeWorkingFolders();
    test::configureAccess(drive, "[OCTOPUS_FILE]\nRWLUPLOAD=C:\\DOV\\Upload\nRWLDOWNLOAD=C:\\DOV\\Download\n");
    test::HttpServer server;
    writeFile(server.root() / "dl" / "X.1-3", "old");
    // Of the two X files, latest must pick X.2-7 and get must fetch that one.
    writeFile(server.root() / "dl" / "X.2-7", "newest");
    writeFile(drive.path("DOV/Upload/XF.DAT"), "exchange");
    const std::string pw = server.password() + "\n";
    auto run = [&](std::vector<std::string> words, const std::string& input) {
        std::vector<std::string> args{"web", "--user", server.user()};
        args.insert(args.end(), words.begin(), words.end());
        return runZanpos(args, {}, input);
    };

    auto latest = run({"latest", server.url("/dl"), "X"}, pw);
    ASSERT_EQ(latest.exitCode, 0) << latest.err;
    EXPECT_EQ(latest.out, "X.2-7\n");
    // A token works as well as the password it protects.
    auto get = run({"get", server.url("/dl"), "X"}, test::tokenFor(server.password()) + "\n");
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(drive.readFile("DOV/Download/X.2-7"), "newest");
    auto put = run({"put", server.url("/in/XF.DAT"), "XF.DAT"}, pw);
    ASSERT_EQ(put.exitCode, 0) << put.err;
    EXPECT_EQ(readFile(server.root() / "in" / "XF.DAT"), "exchange");

    auto refused = run({"latest", server.url("/dl"), "X"}, "Wr0ng-pass\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ((refused.out + refused.err).find("Wr0ng-pass"), std::string::npos);
}

}  // namespace
}  // namespace zan_pos

namespace zan_pos {
namespace {

TEST(ZanposExchangeFile, TheSimulatedReaderWritesItAndTheTerminalUploadsAndArchivesIt) {
    test::TempDrive drive;
    drive.makeWorkingFolders();
    test::configureAccess(drive, "[OCTOPUS_FILE]\nRWLUPLOAD=C:\\DOV\\Upload\nRETAINUPLOAD=-7\n");
    test::HttpServer server;
    // The token is passed as a call argument instead of on standard input.
    const std::string token = test::tokenFor(server.password());
    // The archive is dated by the terminal's clock during the run: the day it
    // started or, across midnight, the day it ended.
    const auto dayNow = [] {
        char day[16];
        const std::time_t now = std::time(nullptr);
        // "%d-%m-%Y" yields 10 characters plus the terminator, well inside the 16-byte buffer.
        std::strftime(day, sizeof day, "%d-%m-%Y", std::localtime(&now));
        return std::string(day);
    };
    const std::string dayBefore = dayNow();
    // Calls three methods in turn on one object, separated by "--".
    auto run = runZanpos({"call", "ZAN_POS.clsOctopus", "mtdAuthorise", test::kPassPhrase, "--", "mtdInitComm", "--",
                          "mtdGenXFile", server.url("/xfile"), server.user(), token});
    const std::string dayAfter = dayNow();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // True, True, then the file-name buffer: the name and blanks to 128 characters.
    const auto nl = run.out.find("True\nTrue\n");
    // The output must start with the two results, not merely contain them.
    ASSERT_EQ(nl, 0u) << run.out;
    // Drops the 10 characters of "True\nTrue\n" and the final newline: a 139-character output
    // leaves the 128-character buffer.
    const std::string buffer = run.out.substr(10, run.out.size() - 11);
    ASSERT_EQ(buffer.size(), 128u) << run.out;
    const std::string name(trimBlanks(buffer));
    // rfind at position 0 tests that the name starts with XF.
    ASSERT_EQ(name.rfind("XF", 0), 0u) << name;

    // Sent to the server and archived under the day's date.
    EXPECT_TRUE(fs::exists(server.root() / "xfile" / name));
    // Uses the first day if the archive folder exists under it, otherwise the day after midnight.
    const std::string day = drive.exists("DOV/Upload/" + dayBefore + "/" + name) ? dayBefore : dayAfter;
    EXPECT_EQ(readFile(drive.path("DOV/Upload/" + day + "/" + name)), readFile(server.root() / "xfile" / name));
    // The file must have been moved out of the upload folder, not copied.
    EXPECT_FALSE(drive.exists("DOV/Upload/" + name));
}

}  // namespace
}  // namespace zan_pos

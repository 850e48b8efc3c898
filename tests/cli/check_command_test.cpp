// zanpos check on a counter set-up that holds, and on set-ups each broken in
// one place: exit 1 and the item that does not hold, with its fix.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_zanpos.h"
#include "support/temp_drive.h"

namespace zan_pos {
namespace {

using test::runZanpos;

// A counter that holds: drive C with its folders, access set up, a folder as
// the printer, the simulated reader (ZAN_POS_READER_LIB of the tests).
struct Counter {
    // Builds a working counter: the folders, a settings file with upload and download folders and
    // a folder as the printer, then "zanpos token init", which the later tests expect to add
    // [ACCESS] KeyFile and ExpectedText and an access.key. The settings are re-read afterwards so
    // cases can prepend to the full file.
    Counter() {
        drive.makeWorkingFolders();
        std::filesystem::create_directories(drive.path("prints"));
        settings = "[OCTOPUS_FILE]\nRWLUPLOAD=C:\\DOV\\Upload\nRWLDOWNLOAD=C:\\DOV\\Download\n[PRINTER]\nName=" +
                   drive.path("prints").string() + "\n";
        drive.writeSettings(settings);
        const auto init = runZanpos({"token", "init"}, env());
        EXPECT_EQ(init.exitCode, 0) << init.err;
        settings = drive.readFile("DOV/ZAN_POS/setting.ini");
    }
    // Caller entries are placed ahead of the drive and printer entries. The printer case relies on
    // an earlier ZAN_POS_PRINTER taking effect over the empty one.
    std::vector<std::string> env(std::vector<std::string> more = {}) const {
        more.push_back("ZAN_POS_DRIVE_C=" + drive.root().string());
        more.push_back("ZAN_POS_PRINTER=");
        return more;
    }
    test::TempDrive drive;
    std::string settings;
};

// A sound counter exits 0, shows no ✗, and shows every ✓ item listed.
TEST(ZanposCheck, ASoundCounterPassesEveryItem) {
    Counter counter;
    const auto r = runZanpos({"check"}, counter.env());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("\u2717"), std::string::npos) << r.out;
    for (const char* item : {"\u2713 drive C is ", "\u2713 settings file ", "\u2713 [ACCESS] has KeyFile and ExpectedText",
                             "\u2713 key file ", "\u2713 reader library ", "loads with every entry point",
                             "\u2713 log folder C:\\DOV\\Log exists and is writable",
                             "\u2713 upload folder C:\\DOV\\Upload exists and is writable",
                             "\u2713 download folder C:\\DOV\\Download exists and is writable",
                             "\u2713 folder settings fit in 49 characters", "is a writable folder",
                             "\u2713 the fonts draw every character the receipts use",
                             "\u2713 transfers trust the system's CA store"})
        EXPECT_NE(r.out.find(item), std::string::npos) << item << "\n" << r.out;
}

// Each case starts from a fresh counter broken in one place and expects exit 1 along with the
// texts that name the item and its fix.
TEST(ZanposCheck, EachBrokenItemFailsWithItsFix) {
    // 7 characters of prefix plus 60 make 67, over the 49 characters the component reads, as the
    // expected message says.
    const std::string longFolder = "C:\\DOV\\" + std::string(60, 'u');
    struct Case {
        const char* name;
        std::string extraSettings;
        std::vector<std::string> env;
        std::vector<std::string> shown;
    };
    // The fixtures path must be set in the environment for this line to run.
    const std::string latinFonts = std::string(std::getenv("ZAN_POS_FIXTURES")) + "/check/no_chinese_fonts.conf";
    const Case cases[] = {
        {"reader library missing",
         "",
         {"ZAN_POS_READER_LIB=/nonexistent/libdov.so"},
         {"\u2717 reader library /nonexistent/libdov.so cannot be loaded: /nonexistent/libdov.so: cannot open shared "
          "object file: No such file or directory",
          "fix: set [OCTOPUS_FILE] READERLIB"}},
        {"reader library without the entry points",
         "",
         {"ZAN_POS_READER_LIB=libz.so.1"},
         {"lacks the entry points InitComm, PortClose, Poll, Deduct, AddValue, TxnAmt, TimeVer, WriteID, Reset, "
          "XFile, HouseKeeping"}},
        {"folder setting cut", "[ZAN_POS]\nRWLRAVIDE=" + longFolder + "\n", {},
         {"\u2717 [ZAN_POS] RWLRAVIDE is 67 characters long; the component reads only the first 49"}},
        {"upload folder missing", "[OCTOPUS_FILE]\nRWLUPLOAD=C:\\DOV\\Nowhere\n", {},
         {"\u2717 upload folder C:\\DOV\\Nowhere (", "does not exist", "mtdCreateOctopusFolder"}},
        {"printer device missing", "", {"ZAN_POS_PRINTER=/dev/zan-pos-no-such-printer"},
         {"\u2717 printer /dev/zan-pos-no-such-printer is not a device"}},
        {"CA file missing", "[TRANSFER]\nCAFile=C:\\DOV\\ca.pem\n", {},
         {"\u2717 CA file C:\\DOV\\ca.pem (", "holds no PEM certificate", "fix: point [TRANSFER] CAFile"}},
        {"resident backend unknown", "[HABITRA_SETTINGS]\nBackend=Oracle\n", {}, {"\u2717 [HABITRA_SETTINGS]: "}},
        {"no Chinese font", "", {"FONTCONFIG_FILE=" + latinFonts},
         {"\u2717 no installed font draws ", "characters of the receipts: U+FF1A \uFF1A, U+6B63 \u6B63", "fix: install fonts-liberation2 and fonts-wqy-microhei"}},
    };
    for (const auto& c : cases) {
        Counter counter;
        // The first value of a key wins: the broken one goes in front.
        counter.drive.writeSettings(c.extraSettings + counter.settings);
        const auto r = runZanpos({"check"}, counter.env(c.env));
        EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.out << r.err;
        for (const auto& s : c.shown) EXPECT_NE(r.out.find(s), std::string::npos) << c.name << ": " << s << "\n" << r.out;
    }
}

// A key file readable by others fails, and the fix given is chmod 600. Settings holding only the
// printer then report both the missing [ACCESS] keys and the unset upload folder.
TEST(ZanposCheck, AccessProblemsAreNamed) {
    Counter counter;
    const std::string keyFile = (counter.drive.root() / "DOV/ZAN_POS/access.key").string();
    ASSERT_EQ(::chmod(keyFile.c_str(), 0644), 0);
    auto r = runZanpos({"check"}, counter.env());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\u2717 key file: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fix: chmod 600 " + keyFile), std::string::npos) << r.out;

    counter.drive.writeSettings("[PRINTER]\nName=" + counter.drive.path("prints").string() + "\n");
    r = runZanpos({"check"}, counter.env());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\u2717 [ACCESS] lacks KeyFile, ExpectedText\n    fix: run: zanpos token init"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\u2717 upload folder: not set"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zan_pos

// Folder housekeeping of the card terminal on a temporary drive.

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/automation_error.h"
#include "central/housekeeping_folder.h"
#include "reader/octopus_fixture.h"
#include "support/run_zanpos.h"
#include "transfer/servers.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// 20/03/2026 12:00:00 UTC (the tests run in UTC).
constexpr std::int64_t kTwentiethOfMarch = 1774008000;

// Each test runs with the clock at 20/03/2026. retain writes the upload folder C:\DOV\Upload with
// the given RETAINUPLOAD. makeArchives makes four dated folders, one folder named "old", and a
// loose file waiting to be uploaded.
class HousekeepingTest : public test::OctopusTest {
protected:
    HousekeepingTest() { env.clock->set(Date::fromSeconds(kTwentiethOfMarch)); }
    void retain(const std::string& days) {
        test::configureAccess(env.drive, "[OCTOPUS_FILE]\nRWLUPLOAD=C:\\DOV\\Upload\nRETAINUPLOAD=" + days + "\n");
    }
    void makeArchives() {
        for (const char* f : {"13-03-2026", "14-03-2026", "20-03-2026", "21-03-2026", "old"})
            writeFile(env.drive.path(std::string("DOV/Upload/") + f + "/XF.DAT"), "x");
        writeFile(env.drive.path("DOV/Upload/waiting.DAT"), "not yet uploaded");
    }
    // mtdListSubFolder returns the subfolder names joined by commas; files are not listed.
    std::string remaining() { return object->invoke("mtdListSubFolder", {Variant("C:\\DOV\\Upload\\")}).toText(); }
};

// The upload folder set Windows-style or as a host folder.
TEST_F(HousekeepingTest, UploadFolderKeepsTheDaysTheRetentionAsksFor) {
    const fs::path host = env.drive.root() / "srv" / "up";
    struct Case {
        std::string folder;
        fs::path onDisk;
        const char* days;
        const char* left;
    };
    // With the clock at 20/03: -7 removes 13-03 and keeps 14-03 onward; 0 removes everything up to
    // today and keeps 21-03; 3 moves the cut-off past every date. "old" is not a date and is
    // missing from every expected result.
    const Case cases[] = {
        {"C:\\DOV\\Upload", env.drive.path("DOV/Upload"), "-7", "14-03-2026,20-03-2026,21-03-2026"},  // the last seven days stay
        {"C:\\DOV\\Upload", env.drive.path("DOV/Upload"), "0", "21-03-2026"},  // up to and including today goes
        {"C:\\DOV\\Upload", env.drive.path("DOV/Upload"), "3", ""},  // a future cut-off: every dated folder goes
        {host.string(), host, "-7", "14-03-2026,20-03-2026,21-03-2026"},
        {host.string(), host, "0", "21-03-2026"},
        {host.string(), host, "3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.days);
        test::configureAccess(env.drive,
                              "[OCTOPUS_FILE]\nRWLUPLOAD=" + c.folder + "\nRETAINUPLOAD=" + c.days + "\n");
        // Empties the folder, so each case starts from the same five subfolders and one loose
        // file.
        fs::remove_all(c.onDisk);
        for (const char* f : {"13-03-2026", "14-03-2026", "20-03-2026", "21-03-2026", "old"})
            writeFile(c.onDisk / f / "XF.DAT", "x");
        writeFile(c.onDisk / "waiting.DAT", "not yet uploaded");
        EXPECT_TRUE(object->invoke("mtdHouseKeepUploadFolder").isEmpty());
        EXPECT_EQ(object->invoke("mtdListSubFolder", {Variant(c.folder + "\\")}), Variant(c.left));
        EXPECT_TRUE(fs::exists(c.onDisk / "waiting.DAT"));
        // mtdCreateFolder makes the subfolder inside the configured upload folder.
        object->invoke("mtdCreateFolder", {Variant("22-03-2026")});
        EXPECT_TRUE(fs::is_directory(c.onDisk / "22-03-2026"));
    }
}

TEST_F(HousekeepingTest, UploadFolderFailuresReachTheCaller) {
    // An empty, non-numeric or too large retention throws, and all five subfolders are still there
    // afterwards.
    for (const char* days : {"", "seven", "40000"}) {
        retain(days);
        makeArchives();
        EXPECT_THROW(object->invoke("mtdHouseKeepUploadFolder"), AutomationError) << days;
        EXPECT_EQ(remaining(), "13-03-2026,14-03-2026,20-03-2026,21-03-2026,old") << days;
    }
    // A read-only file stops the deletion of its folder, which stays whole.
    retain("-7");
    fs::remove_all(env.drive.path("DOV/Upload/old"));
    writeFile(env.drive.path("DOV/Upload/13-03-2026/locked.DAT"), "keep");
    // 13-03-2026 is due for removal under -7; with a read-only file in it, the call throws and the
    // folder's other file is kept.
    fs::permissions(env.drive.path("DOV/Upload/13-03-2026/locked.DAT"), fs::perms::owner_read);
    EXPECT_THROW(object->invoke("mtdHouseKeepUploadFolder"), AutomationError);
    EXPECT_TRUE(env.drive.exists("DOV/Upload/13-03-2026/XF.DAT"));
}

TEST_F(HousekeepingTest, DownloadFolderKeepsTheNewFileAndOtherTypes) {
    // The new file CCH123 stays and CCHOLD is removed; ABC001 and the lower-case cchlower are left
    // alone.
    for (const char* f : {"CCH123", "CCHOLD", "ABC001", "cchlower"}) writeFile(env.drive.path(std::string("DOV/Download/") + f), "x");
    std::vector<Variant> args{Variant("C:\\DOV\\Download"), Variant("CCH123"), Variant("CCHS")};
    EXPECT_TRUE(object->invoke("mtdHouseKeepDownloadFolder", args).isEmpty());
    EXPECT_TRUE(env.drive.exists("DOV/Download/CCH123"));
    EXPECT_FALSE(env.drive.exists("DOV/Download/CCHOLD"));
    EXPECT_TRUE(env.drive.exists("DOV/Download/ABC001"));
    EXPECT_TRUE(env.drive.exists("DOV/Download/cchlower"));
}

TEST_F(HousekeepingTest, SubFoldersAreListedAndCreated) {
    retain("-7");
    fs::create_directories(env.drive.path("DOV/Upload/B"));
    fs::create_directories(env.drive.path("DOV/Upload/A"));
    writeFile(env.drive.path("DOV/Upload/F"), "a file");
    // The file F is not listed, and the names come out sorted.
    EXPECT_EQ(remaining(), "A,B");
    EXPECT_TRUE(object->invoke("mtdCreateFolder", {Variant("C")}).isEmpty());
    EXPECT_TRUE(object->invoke("mtdCreateFolder", {Variant("C")}).isEmpty());  // already there
    EXPECT_EQ(remaining(), "A,B,C");
    // An existing empty folder lists as "".
    EXPECT_EQ(object->invoke("mtdListSubFolder", {Variant("C:\\DOV\\Upload\\C\\")}), Variant(""));
    // A missing parent folder, or listing a folder that does not exist, throws.
    EXPECT_THROW(object->invoke("mtdCreateFolder", {Variant("no\\such\\parent")}), AutomationError);
    EXPECT_THROW(object->invoke("mtdListSubFolder", {Variant("C:\\DOV\\Nowhere\\")}), AutomationError);
}

// Everything a drive holds that housekeeping must never take.
class OutsideItsFolder : public HousekeepingTest {
protected:
    // Seeds files at the drive root, in DOV, in Log, in an archive folder, in ZAN_POS and in
    // "old". expectAllThere also checks setting.ini and the key file.
    OutsideItsFolder() {
        for (const char* f : {"ABC001", "DOV/ABC002", "DOV/Log/API_20260320.log", "DOV/Log/SD.log",
                              "DOV/Upload/13-03-2026/XF.DAT", "DOV/ZAN_POS/ABC003", "old/XF.DAT"})
            writeFile(env.drive.path(f), "keep");
    }
    void expectAllThere(const std::string& what) const {
        for (const char* f : {"ABC001", "DOV/ABC002", "DOV/Log/API_20260320.log", "DOV/Log/SD.log",
                              "DOV/Upload/13-03-2026/XF.DAT", "DOV/ZAN_POS/ABC003", "DOV/ZAN_POS/setting.ini",
                              "old/XF.DAT", test::kKeyFileRelative})
            EXPECT_TRUE(env.drive.exists(f)) << f << " after " << what;
    }
};

TEST_F(OutsideItsFolder, UploadHousekeepingRefusesTheDriveRootAndTheWorkingTree) {
    const std::string root = env.drive.root().string();
    // Each case names no folder, the drive root, DOV, Log, a path that climbs out with "..", or
    // the host root and DOV. Every one must throw and delete nothing.
    for (const std::string& upload : {std::string(), std::string("RWLUPLOAD=\n"), std::string("RWLUPLOAD=C:\\\n"),
                                     std::string("RWLUPLOAD=\\\n"), std::string("RWLUPLOAD=C:\\DOV\n"),
                                     std::string("RWLUPLOAD=C:\\DOV\\Log\n"),
                                     std::string("RWLUPLOAD=C:\\DOV\\Upload\\..\\..\n"),
                                     "RWLUPLOAD=" + root + "\n", "RWLUPLOAD=" + root + "/DOV/\n"}) {
        test::configureAccess(env.drive, "[OCTOPUS_FILE]\n" + upload + "RETAINUPLOAD=-7\n");
        EXPECT_THROW(object->invoke("mtdHouseKeepUploadFolder"), AutomationError) << upload;
        expectAllThere(upload);
    }
}

TEST_F(OutsideItsFolder, DownloadHousekeepingRefusesTheDriveRootAndTheWorkingTree) {
    struct Case {
        const char* folder;
        const char* type;
    };
    // Each type matches files that really exist in that folder (API for the logs, set for
    // setting.ini), so a missing refusal would delete something.
    const Case cases[] = {{"", "ABC"},           {"C:\\", "ABC"},          {"\\", "ABC"},
                          {"C:\\DOV", "ABC"},  {"C:\\DOV\\Log", "API"}, {"C:\\DOV\\ZAN_POS", "ABC"},
                          {"C:\\DOV\\ZAN_POS", "set"}};
    for (const auto& c : cases) {
        std::vector<Variant> args{Variant(c.folder), Variant("none"), Variant(c.type)};
        EXPECT_THROW(object->invoke("mtdHouseKeepDownloadFolder", args), AutomationError) << c.folder;
        expectAllThere(c.folder);
    }
}

TEST_F(OutsideItsFolder, OnlyARetentionSettingLeavesTheDriveWholeThroughZanpos) {
    test::configureAccess(env.drive, "[OCTOPUS_FILE]\nRETAINUPLOAD=-7\n");
    // Runs the zanpos program with only the retention set, passing drive C to the child
    // explicitly; it must exit non-zero and leave every file in place.
    const auto r = test::runZanpos({"call", "ZAN_POS.clsOctopus", "mtdHouseKeepUploadFolder"},
                                   {"ZAN_POS_DRIVE_C=" + env.drive.root().string()});
    EXPECT_NE(r.exitCode, 0) << r.out;
    expectAllThere("zanpos call");
}

TEST(HousekeepingFolder, TheFileSystemRootAndEmptyNamesAreRefusedAndWorkingFoldersPass) {
    test::TempDrive drive;
    drive.makeWorkingFolders();
    // Refuses the root in several spellings, an empty name, blanks only, and a bare drive or drive
    // root; the working folders pass.
    for (const char* refused : {"/", "//", "/.", "/tmp/..", "", "  ", "C:", "C:\\"})
        EXPECT_THROW(checkHousekeepingFolder(refused), AutomationError) << refused;
    for (const char* allowed : {"C:\\DOV\\Upload", "C:\\DOV\\Download", "C:\\DOV\\Upload\\13-03-2026"})
        EXPECT_NO_THROW(checkHousekeepingFolder(allowed)) << allowed;
}

}  // namespace
}  // namespace zan_pos

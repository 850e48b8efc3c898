// Folder housekeeping of the card terminal on a temporary drive.

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/automation_error.h"
#include "reader/octopus_fixture.h"
#include "transfer/servers.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// 20/03/2026 12:00:00 UTC (the tests run in UTC).
constexpr std::int64_t kTwentiethOfMarch = 1774008000;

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
        fs::remove_all(c.onDisk);
        for (const char* f : {"13-03-2026", "14-03-2026", "20-03-2026", "21-03-2026", "old"})
            writeFile(c.onDisk / f / "XF.DAT", "x");
        writeFile(c.onDisk / "waiting.DAT", "not yet uploaded");
        EXPECT_TRUE(object->invoke("mtdHouseKeepUploadFolder").isEmpty());
        EXPECT_EQ(object->invoke("mtdListSubFolder", {Variant(c.folder + "\\")}), Variant(c.left));
        EXPECT_TRUE(fs::exists(c.onDisk / "waiting.DAT"));
        object->invoke("mtdCreateFolder", {Variant("22-03-2026")});
        EXPECT_TRUE(fs::is_directory(c.onDisk / "22-03-2026"));
    }
}

TEST_F(HousekeepingTest, UploadFolderFailuresReachTheCaller) {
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
    fs::permissions(env.drive.path("DOV/Upload/13-03-2026/locked.DAT"), fs::perms::owner_read);
    EXPECT_THROW(object->invoke("mtdHouseKeepUploadFolder"), AutomationError);
    EXPECT_TRUE(env.drive.exists("DOV/Upload/13-03-2026/XF.DAT"));
}

TEST_F(HousekeepingTest, DownloadFolderKeepsTheNewFileAndOtherTypes) {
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
    EXPECT_EQ(remaining(), "A,B");
    EXPECT_TRUE(object->invoke("mtdCreateFolder", {Variant("C")}).isEmpty());
    EXPECT_TRUE(object->invoke("mtdCreateFolder", {Variant("C")}).isEmpty());  // already there
    EXPECT_EQ(remaining(), "A,B,C");
    EXPECT_EQ(object->invoke("mtdListSubFolder", {Variant("C:\\DOV\\Upload\\C\\")}), Variant(""));
    EXPECT_THROW(object->invoke("mtdCreateFolder", {Variant("no\\such\\parent")}), AutomationError);
    EXPECT_THROW(object->invoke("mtdListSubFolder", {Variant("C:\\DOV\\Nowhere\\")}), AutomationError);
}

}  // namespace
}  // namespace zan_pos

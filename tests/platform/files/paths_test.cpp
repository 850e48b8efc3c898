#include <gtest/gtest.h>

#include "platform/files/paths.h"
#include "support/scoped_env.h"
#include "support/temp_drive.h"

namespace zan_pos {
namespace {

using platform::Paths;

TEST(Paths, MapsDriveAndRootOntoTheDriveFolder) {
    test::TempDrive drive;
    drive.makeWorkingFolders();
    drive.writeFile("DOV/Log/SD.log", "x");
    const auto root = drive.root();
    struct Case {
        const char* windows;
        std::filesystem::path host;
    };
    const Case cases[] = {
        {"C:\\DOV\\Log\\SD.Log", root / "DOV/Log/SD.log"},  // existing components match without regard to case
        {"c:/dov/LOG", root / "DOV/Log"},
        {"\\SD.Log", root / "SD.Log"},                      // the root of the current drive
        {"C:\\DOV\\New\\File.txt", root / "DOV/New/File.txt"},
        {"C:\\DOV\\..\\..\\..\\etc\\passwd", root / "etc/passwd"},  // never above the drive folder
        {"C:\\DOV\\.\\AR", root / "DOV/AR"},
        {"/srv/dov/file", "/srv/dov/file"},                  // a host path stays as it is
    };
    for (const auto& c : cases) EXPECT_EQ(Paths::toHost(c.windows), c.host) << c.windows;
}

// The component builds its file names as folder + "\" + name, and a folder
// setting may be Windows-style or a host path: the appended backslash
// separates components in both, and the appended names match existing
// entries without regard to case.
TEST(Paths, ANameAppendedAfterABackslashJoinsEveryFormOfFolder) {
    test::TempDrive drive;
    drive.writeFile("DOV/Log/SD.log", "x");
    drive.writeFile("DOV/Log/Sub/a.txt", "x");
    const auto root = drive.root();
    const std::string host = (root / "DOV/Log").string();
    struct Case {
        std::string folder;
        const char* name;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"C:\\DOV\\Log", "SD.Log", root / "DOV/Log/SD.log"},
        {"C:\\DOV\\Log\\", "SD.Log", root / "DOV/Log/SD.log"},
        {host, "SD.Log", root / "DOV/Log/SD.log"},
        {host + "/", "SD.Log", root / "DOV/Log/SD.log"},
        {host, "sub\\A.TXT", root / "DOV/Log/Sub/a.txt"},
        {host, "New.log", root / "DOV/Log/New.log"},
        {host, "..\\..\\..\\escape", root / "DOV/Log/escape"},  // never above the folder
        {"", "SD.Log", root / "SD.Log"},                          // no folder: the root of the drive
    };
    for (const auto& c : cases) {
        const std::string joined = Paths::join(c.folder, c.name);
        EXPECT_EQ(joined, c.folder + "\\" + c.name);
        EXPECT_EQ(Paths::toHost(joined), c.expected) << joined;
    }
}

TEST(Paths, OtherDrivesHaveTheirOwnFolder) {
    test::TempDrive drive;
    const auto driveD = drive.path("drive-d");
    const test::ScopedEnv driveVariable("ZAN_POS_DRIVE_D", driveD.string());
    EXPECT_EQ(Paths::toHost("D:\\x\\y"), driveD / "x/y");
}

}  // namespace
}  // namespace zan_pos

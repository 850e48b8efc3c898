#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/paths.h"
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

TEST(Paths, OtherDrivesHaveTheirOwnFolder) {
    test::TempDrive drive;
    ::setenv("ZAN_POS_DRIVE_D", "/tmp/drive-d", 1);
    EXPECT_EQ(Paths::toHost("D:\\x\\y"), std::filesystem::path("/tmp/drive-d/x/y"));
    ::unsetenv("ZAN_POS_DRIVE_D");
}

}  // namespace
}  // namespace zan_pos

#include <gtest/gtest.h>

#include "frame/automation_error.h"
#include "central/mdl_central.h"
#include "support/temp_drive.h"

namespace zan_pos {
namespace {

// Only the first two characters are read, so "78xx" gives 0x78. Lower-case letters and characters
// outside 0-9 and A-F raise kOverflow; '/' sits just below '0'. A single character also throws.
TEST(TextHelpers, CutAtNullAndHexPairs) {
    EXPECT_EQ(mtdCutAtNull(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(mtdCutAtNull("abc"), "abc");
    EXPECT_EQ(mtdHexToByte("56"), 0x56);
    EXPECT_EQ(mtdHexToByte("FF"), 0xFF);
    EXPECT_EQ(mtdHexToByte("78xx"), 0x78);
    for (const char* bad : {"ff", "G0", "/0"}) {
        try {
            mtdHexToByte(bad);
            ADD_FAILURE() << bad;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), err::kOverflow) << bad;
        }
    }
    EXPECT_THROW(mtdHexToByte("5"), AutomationError);
}

// The list always begins with an empty element, so an empty folder gives {""}. With recursion,
// each subfolder's files follow the parent's, so d.txt in sub/deeper comes after c.txt in sub. A
// missing folder throws.
TEST(FolderRoutines, ListFilesStartsWithAnEmptyElementAndRecursesDepthFirst) {
    test::TempDrive drive;
    std::filesystem::create_directories(drive.path("DOV/Empty"));
    EXPECT_EQ(mtdListFiles("C:\\DOV\\Empty", false), std::vector<std::string>{""});

    drive.writeFile("DOV/Tree/b.txt", "");
    drive.writeFile("DOV/Tree/a;1.txt", "");
    drive.writeFile("DOV/Tree/sub/c.txt", "");
    drive.writeFile("DOV/Tree/sub/deeper/d.txt", "");
    EXPECT_EQ(mtdListFiles("C:\\DOV\\Tree", false), (std::vector<std::string>{"", "a;1.txt", "b.txt"}));
    EXPECT_EQ(mtdListFiles("C:\\DOV\\Tree", true),
              (std::vector<std::string>{"", "a;1.txt", "b.txt", "c.txt", "d.txt"}));
    EXPECT_THROW(mtdListFiles("C:\\DOV\\Missing", false), AutomationError);
}

// Files starting with "ABC" are deleted except the kept one. "abc004.dat" survives, so the match
// is case-sensitive. The folder is removed after each pass so the host-path pass starts fresh.
TEST(FolderRoutines, PurgeDeletesOneKindExceptTheKeptFile) {
    test::TempDrive drive;
    // The folder as a Windows-style setting and as a host path.
    for (const std::string& folder : {std::string("C:\\DOV\\Download"), drive.path("DOV/Download").string()}) {
        for (const char* name : {"ABC001.dat", "ABC002.dat", "ABC003.dat", "abc004.dat", "XYZ001.dat"})
            drive.writeFile(std::string("DOV/Download/") + name, "x");
        mtdPurgeFolder(Variant(folder), "ABC003.dat", "ABCDEF");
        EXPECT_EQ(mtdListFiles(folder, false),
                  (std::vector<std::string>{"", "ABC003.dat", "abc004.dat", "XYZ001.dat"}))
            << folder;
        std::filesystem::remove_all(drive.path("DOV/Download"));
    }
}

}  // namespace
}  // namespace zan_pos

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/automation_error.h"
#include "central/mdl_central.h"
#include "platform/files/settings.h"
#include "support/temp_drive.h"

namespace zan_pos {
namespace {

using platform::Settings;

constexpr std::string_view kIni =
    "; workstation settings\r\n"
    "[OCTOPUS_FILE]\r\n"
    "  UseOctopus =  Y  \r\n"
    "RWLUPLOAD=\"C:\\DOV\\Upload\"\r\n"
    "EMPTY=\r\n"
    "LONG=123456789012345678901234567890123456789012345678901234567890\r\n"
    "RWLUPLOAD=second\r\n"
    "[zan_pos]\r\n"
    "RWLLOG='C:\\DOV\\Log'\r\n"
    "[OCTOPUS_FILE]\r\n"
    "LATER=ignored\r\n";

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string kChinese = "\xE4\xB8\xAD";  // U+4E2D, three bytes
const std::string kChinese21 = repeated(kChinese, 21);
const std::string kChinese49 = repeated(kChinese, 49);
const std::string kMixed49 = repeated("a" + kChinese, 24) + "a";

TEST(Settings, ReadsWithTheProfileReaderRules) {
    test::TempDrive drive;
    drive.writeSettings(std::string(kIni) + "[QUOTED]\r\nVERSION=\" 2.11.0 \"\r\nUSEOCTOPUS=' Y '\r\n" +
                        "BLANK=\"   \"\r\nCHINESE21=" + kChinese21 + "\r\nCHINESE60=" + repeated(kChinese, 60) +
                        "\r\nMIXED=" + repeated("a" + kChinese, 40) + "\r\n");
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"octopus_file", "USEOCTOPUS", "Y"},          // names without regard to case, value trimmed
        {"OCTOPUS_FILE", "RWLUPLOAD", "C:\\DOV\\Upload"},  // quotes removed, first key wins
        {"ZAN_POS", "RWLLOG", "C:\\DOV\\Log"},
        {"OCTOPUS_FILE", "EMPTY", ""},
        {"OCTOPUS_FILE", "LONG", "1234567890123456789012345678901234567890123456789"},  // 49 characters
        {"OCTOPUS_FILE", "LATER", ""},                // only the first section of a name counts
        {"OCTOPUS_FILE", "MISSING", ""},
        {"NOSECTION", "RWLLOG", ""},
        {"QUOTED", "VERSION", "2.11.0"},              // trimmed inside the quotes as well
        {"QUOTED", "USEOCTOPUS", "Y"},
        {"QUOTED", "BLANK", ""},
        {"QUOTED", "CHINESE21", kChinese21},          // 21 characters fit whole
        {"QUOTED", "CHINESE60", kChinese49},          // 49 characters, none cut in half
        {"QUOTED", "MIXED", kMixed49},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mtdReadIni("setting.ini", c.section, c.key, "", 50), c.expected) << c.section << "." << c.key;
    EXPECT_EQ(mtdReadIni("setting.ini", "OCTOPUS_FILE", "USEOCTOPUS", "", 1), "");
    EXPECT_EQ(mtdReadIni("absent.ini", "OCTOPUS_FILE", "USEOCTOPUS", "", 50), "");
}

// A settings file that exists but cannot be read is a failure, not an empty
// file: the reader raises, and so does every query that does not trap.
TEST(Settings, AnUnreadableFileRaisesInsteadOfReadingAsEmpty) {
    test::TempDrive drive;
    std::filesystem::create_directories(drive.path("DOV/ZAN_POS/setting.ini"));
    EXPECT_THROW(mtdReadIni("setting.ini", "ZAN_POS", "RWLLOG", "", 50), AutomationError);
    EXPECT_THROW(readSetting("ZAN_POS", "RWLLOG"), AutomationError);
    EXPECT_EQ(mtdReadIni("absent.ini", "ZAN_POS", "RWLLOG", "dflt", 50), "dflt");  // missing stays a default
}

TEST(Settings, WriteReplacesOrAddsAndKeepsTheRest) {
    test::TempDrive drive;
    drive.writeSettings(kIni);
    const auto file = Settings::componentFile();
    Settings::write(file, "zan_pos", "rwllog", "D:\\Logs");
    Settings::write(file, "ACCESS", "KeyFile", "C:\\DOV\\ZAN_POS\\access.key");
    Settings::write(file, "OCTOPUS_FILE", "NEWKEY", "1");
    EXPECT_EQ(readSetting("ZAN_POS", "RWLLOG"), "D:\\Logs");
    EXPECT_EQ(Settings::read(file, "ACCESS", "KEYFILE", "", 1024), "C:\\DOV\\ZAN_POS\\access.key");
    EXPECT_EQ(readSetting("OCTOPUS_FILE", "NEWKEY"), "1");
    EXPECT_EQ(readSetting("OCTOPUS_FILE", "USEOCTOPUS"), "Y");
    EXPECT_EQ(readSetting("OCTOPUS_FILE", "LONG").size(), 49u);
}

}  // namespace
}  // namespace zan_pos

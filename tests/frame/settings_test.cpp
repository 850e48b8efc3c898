/*
 * Checks settings files on a temporary drive. mtdReadIni matches section and key names without
 * regard to case, trims and unquotes values, takes the first key and the first section of a name,
 * and caps a value at one less than the buffer size. Settings::write replaces a key or adds a
 * section or key while keeping the other entries.
 */
#include <gtest/gtest.h>

#include "frame/mdl_central.h"
#include "platform/settings.h"
#include "support/temp_drive.h"

namespace zan_pos {
namespace {

using platform::Settings;

// The sample has CR LF lines, a comment line, a padded key and value, a repeated key, a repeated
// section and a 60-digit value.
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

TEST(Settings, ReadsWithTheProfileReaderRules) {
    test::TempDrive drive;
    drive.writeSettings(kIni);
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
    };
    // The buffer size is 50, so LONG keeps its first 49 digits. A size of 1 leaves room for
    // nothing, so "Y" reads as empty, and a missing file gives the default "".
    for (const auto& c : cases)
        EXPECT_EQ(mtdReadIni("setting.ini", c.section, c.key, "", 50), c.expected) << c.section << "." << c.key;
    EXPECT_EQ(mtdReadIni("setting.ini", "OCTOPUS_FILE", "USEOCTOPUS", "", 1), "");
    EXPECT_EQ(mtdReadIni("absent.ini", "OCTOPUS_FILE", "USEOCTOPUS", "", 50), "");
}

TEST(Settings, WriteReplacesOrAddsAndKeepsTheRest) {
    test::TempDrive drive;
    drive.writeSettings(kIni);
    const auto file = Settings::componentFile();
    // Names in lower case still replace the existing RWLLOG under [zan_pos]. ACCESS is a new
    // section and NEWKEY a new key in an existing one, while USEOCTOPUS and the 49-character LONG
    // read back unchanged.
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

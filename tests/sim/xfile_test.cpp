// The exchange file: written into the upload folder, named in the buffer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>

#include "sim/sim_fixture.h"

namespace zan_pos::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

constexpr const char* kCard = "[CARD]\nNumber=12345678\nDetails=10-20-1-0-3\nManufactureID=A1B2C3D4\nValue=5000\n";

struct ExchangeFile {
    std::int32_t result;
    std::string buffer;  // all 128 bytes
    std::string name;    // the buffer without its trailing blanks
};

class XFileTest : public SimTest {
protected:
    ExchangeFile exchange() {
        // The caller's buffer is kDeductInfoSize blanks...
        std::string buffer(dov::kXFileNameSize, ' ');  // the caller's blank-filled buffer
        const std::int32_t result = reader_->XFile(buffer.data());
        // An all-blank buffer gives npos, which turns into an empty name.
        const auto end = buffer.find_last_not_of(' ');
        return {result, buffer, buffer.substr(0, end == std::string::npos ? 0 : end + 1)};
    }
    static std::vector<std::string> lines(const std::filesystem::path& file) {
        // Binary mode keeps each CR, so the check below sees it. Every line, the last included,
        // must end in CR, which is then stripped.
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            EXPECT_FALSE(line.empty() || line.back() != '\r') << "lines end in CR LF";
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(XFileTest, ListsThePaymentsSinceThePreviousFileInTheConfiguredUploadFolder) {
    // Drive C is the temporary drive, so C:\DOV\Outbox is drive_'s DOV/Outbox folder.
    drive_.writeSettings("[OCTOPUS_FILE]\r\nRWLUPLOAD=C:\\DOV\\Outbox\r\n");
    drive_.makeWorkingFolders();
    std::filesystem::create_directories(drive_.path("DOV/Outbox"));
    useScenario(kCard);
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    ASSERT_EQ(poll(1).result, 5000);
    ASSERT_EQ(deduct(1200), 3800);
    // 3800 + 500 = 4300. The 3 is the add-value type, which appears in the file as ADDVALUE:3.
    ASSERT_EQ(addValue(500, 3), 4300);

    const ExchangeFile first = exchange();
    ASSERT_EQ(first.result, 0);
    // A fixed prefix, a 14-digit time and the file number, 0001 for the first file.
    EXPECT_THAT(first.name, MatchesRegex("XF001A2B3C_[0-9]{14}_0001\\.DAT"));
    EXPECT_EQ(first.buffer.size(), 128u);
    // The name is not NUL-terminated; after it come the blanks the caller filled in.
    EXPECT_EQ(first.buffer.find('\0'), std::string::npos) << "the name is followed by the caller's blanks";

    const auto content = lines(drive_.path("DOV/Outbox/" + first.name));
    ASSERT_EQ(content.size(), 3u);
    // The header gives file number 1 and a count of 2, one for each payment line below.
    EXPECT_THAT(content[0], MatchesRegex("XFILE,1,1715004,[0-9]{14},2"));
    // The deduct line: amount -1200, balance 3800, and 5678 from the receipt bytes the fixture
    // packs.
    EXPECT_THAT(content[1], MatchesRegex("[0-9]{14},12345678,DEDUCT,-1200,3800,5678,1715004"));
    EXPECT_THAT(content[2], MatchesRegex("[0-9]{14},12345678,ADDVALUE:3,500,4300,4321,1715004"));
    // With RWLUPLOAD set, nothing goes to the standard upload folder.
    EXPECT_FALSE(drive_.exists("DOV/Upload/" + first.name));

    const ExchangeFile second = exchange();
    ASSERT_EQ(second.result, 0);
    EXPECT_NE(second.name, first.name);
    const auto empty = lines(drive_.path("DOV/Outbox/" + second.name));
    ASSERT_EQ(empty.size(), 1u) << "nothing was paid since the first file";
    // File number 2 counts no payments, since nothing was paid after the first file.
    EXPECT_THAT(empty[0], MatchesRegex("XFILE,2,1715004,[0-9]{14},0"));
    // Exactly the two named files, and nothing else, are in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drive_.path("DOV/Outbox")), {}), 2)
        << "no temporary file is left behind";
}

TEST_F(XFileTest, WithoutASettingTheFileGoesToTheStandardUploadFolder) {
    drive_.makeWorkingFolders();
    useScenario(kCard);
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    const ExchangeFile made = exchange();
    ASSERT_EQ(made.result, 0);
    EXPECT_TRUE(drive_.exists("DOV/Upload/" + made.name));
}

TEST_F(XFileTest, AnExistingFileIsNeverOverwritten) {
    drive_.makeWorkingFolders();
    useScenario(kCard);
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    const ExchangeFile first = exchange();
    ASSERT_EQ(first.result, 0);
    ASSERT_THAT(first.name, MatchesRegex("XF[0-9A-F]{8}_[0-9]{14}_0001\\.DAT"));
    // Another reader starts its numbering afresh and meets the same names:
    // file 1 is taken for every second of the next minute, whenever the
    // reader's clock reads it.
    const std::string prefix = first.name.substr(0, 11);
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    // 62 seconds, from one second before now to a minute after, named with gmtime, that is in UTC.
    for (std::time_t t = now - 1; t <= now + 60; ++t) {
        char when[16];
        std::strftime(when, sizeof when, "%Y%m%d%H%M%S", std::gmtime(&t));
        const std::string name = prefix + when + "_0001.DAT";
        // The real first file keeps its own content; every other name is planted with "taken".
        if (name != first.name) drive_.writeFile("DOV/Upload/" + name, "taken\r\n");
        taken.push_back(name);
    }
    // Without its state the reader numbers from 1 again. Every 0001 name in the range is taken, so
    // the file must be 0002.
    std::filesystem::remove(statePath());
    ASSERT_EQ(poll(1).result, 5000);
    ASSERT_EQ(deduct(1), 4999);
    const ExchangeFile second = exchange();
    ASSERT_EQ(second.result, 0);
    EXPECT_THAT(second.name, MatchesRegex("XF[0-9A-F]{8}_[0-9]{14}_0002\\.DAT"));
    // Fixed-width digit strings compare as strings in the same order as the times.
    const std::string secondWhen = second.name.substr(11, 14);
    EXPECT_GE(secondWhen, taken.front().substr(11, 14)) << "the exchange took longer than the minute planned for";
    EXPECT_LE(secondWhen, taken.back().substr(11, 14)) << "the exchange took longer than the minute planned for";
    // The first file still holds only its header, as nothing had been paid before it.
    EXPECT_EQ(lines(drive_.path("DOV/Upload/" + first.name)).size(), 1u) << "the first file is untouched";
    for (const auto& name : taken) {
        if (name != first.name) {
            EXPECT_EQ(drive_.readFile("DOV/Upload/" + name), "taken\r\n") << name;
        }
    }
}

// No working folders are made, so the standard upload folder does not exist.
TEST_F(XFileTest, AMissingUploadFolderIsAFileError) {
    useScenario(kCard);
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    ASSERT_EQ(poll(1).result, 5000);
    ASSERT_EQ(deduct(100), 4900);
    ::testing::internal::CaptureStderr();
    const ExchangeFile failed = exchange();
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("does not exist"));
    // The call fails with 100002, and the buffer is left all blanks.
    EXPECT_EQ(failed.result, 100002);
    EXPECT_EQ(failed.name, "");

    drive_.makeWorkingFolders();
    const ExchangeFile later = exchange();
    ASSERT_EQ(later.result, 0);
    // A header plus the deduct of 100, which was kept after the failed call.
    EXPECT_EQ(lines(drive_.path("DOV/Upload/" + later.name)).size(), 2u) << "the payment waited for the next file";
}

}  // namespace
}  // namespace zan_pos::test

/*
 * Tests the activity log and the deduct journal. mtdWriteLog sends the exact categories "File
 * Transfer" and "Connection" to NET_ files and all others to API_ files. Each line is time,
 * category and text separated by tabs, ending in CR LF, in a file named after the test clock's
 * current day. mtdWriteSDLog keeps only the latest deduct record in SD.log, swapping in a new file
 * each time.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "frame/automation_error.h"
#include "central/mdl_central.h"
#include "support/test_environment.h"

namespace zan_pos {
namespace {

// Used as the line time in every test. Its shown date differs from the file name once the clock
// moves past it.
const Date kLastSecondOfDay = Date::fromSeconds(1318895999);  // 17/10/2011 23:59:59 UTC

// Categories are compared exactly, so "file transfer" in lower case goes to the API_ file.
TEST(ActivityLog, ChoosesTheFileByExactCategoryAndWritesOneLine) {
    test::TestEnvironment env;
    EXPECT_TRUE(mtdWriteLog(kLastSecondOfDay, "File Transfer", "sent"));
    EXPECT_TRUE(mtdWriteLog(kLastSecondOfDay, "file transfer", "lower case"));
    EXPECT_TRUE(mtdWriteLog(kLastSecondOfDay, "Connection", "up"));
    EXPECT_TRUE(mtdWriteLog(kLastSecondOfDay, "InitComm", "0"));

    EXPECT_EQ(env.drive.readFile("DOV/Log/NET_20111017.log"),
              "17/10/2011 23:59:59\tFile Transfer\tsent\r\n17/10/2011 23:59:59\tConnection\tup\r\n");
    EXPECT_EQ(env.drive.logLines("API_"),
              (std::vector<std::string>{"17/10/2011 23:59:59\tfile transfer\tlower case",
                                        "17/10/2011 23:59:59\tInitComm\t0"}));
}

TEST(ActivityLog, FileNameCarriesTodayNotTheLineTime) {
    test::TestEnvironment env;
    env.clock->advance(1);  // now 18/10/2011
    mtdWriteLog(kLastSecondOfDay, "Poll", "late");
    // The file is named for the clock's day, 18/10, while the line keeps its given time on 17/10.
    EXPECT_EQ(env.drive.readFile("DOV/Log/API_20111018.log"), "17/10/2011 23:59:59\tPoll\tlate\r\n");
}

TEST(ActivityLog, MissingFolderRaisesToTheCaller) {
    test::TestEnvironment env;
    std::filesystem::remove_all(env.drive.path("DOV/Log"));
    try {
        mtdWriteLog(kLastSecondOfDay, "Poll", "x");
        FAIL();
    } catch (const AutomationError& e) {
        // A missing log folder raises kPathNotFound to the caller instead of being skipped.
        EXPECT_EQ(e.number(), err::kPathNotFound);
    }
}

// Four forked processes append 300 lines each, every line padded with 200 'x'. All 1200 lines must
// appear whole: each starts with the prefix, ends with the padding, and is distinct, since w:i is
// unique. Merged or lost lines would fail one of these checks.
TEST(ActivityLog, ProcessesAppendingTogetherNeverInterleaveInsideALine) {
    test::TestEnvironment env;
    constexpr int kWriters = 4, kLines = 300;
    const std::string padding(200, 'x');
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < kLines; ++i)
                mtdWriteLog(kLastSecondOfDay, "Poll", std::to_string(w) + ":" + std::to_string(i) + ":" + padding);
            // _exit ends the child without running atexit handlers or static destructors, so only
            // the parent finishes the test.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto lines = env.drive.logLines("API_");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kLines));
    std::set<std::string> distinct;
    for (const auto& line : lines) {
        // rfind with position 0 is a starts-with check.
        ASSERT_EQ(line.rfind("17/10/2011 23:59:59\tPoll\t", 0), 0u) << line;
        ASSERT_EQ(line.substr(line.size() - padding.size()), padding);
        distinct.insert(line);
    }
    EXPECT_EQ(distinct.size(), lines.size());
}

// Whole amounts are written without decimals (1250) and fractions as given (99.5). The device id
// and both balances are written quoted.
TEST(DeductJournal, HoldsExactlyTheLastRecordAndIsReplacedWhole) {
    test::TestEnvironment env;
    const std::string first =
        "{payTime:'17/10/2011 23:59:59',strCardNo:'12345678',deduct:1250,receiptNo:'R0001',"
        "clubhouseID:'CH1',octopusDeviceID:'77',octopusOldRemainingValue:'5000',"
        "octopusRemainingValue:'3750',octopusCardManufactureID:'M1'}\r\n";
    mtdWriteSDLog(kLastSecondOfDay, "12345678", 1250, "R0001", "CH1", 5000, 3750, "M1", 77);
    ASSERT_EQ(env.drive.readFile("DOV/Log/SD.log"), first);
    // A reader that opened the journal before the next payment keeps the whole
    // previous record: the new one is a new file put in its place, never the
    // old file rewritten under the reader.
    const int before = ::open(env.drive.path("DOV/Log/SD.log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(before, 0);
    struct stat old {};
    ASSERT_EQ(::fstat(before, &old), 0);

    mtdWriteSDLog(kLastSecondOfDay, "87654321", 99.5, "R0002", "CH2", 3750, 3650, "M2", 78);
    EXPECT_EQ(env.drive.readFile("DOV/Log/SD.log"),
              "{payTime:'17/10/2011 23:59:59',strCardNo:'87654321',deduct:99.5,receiptNo:'R0002',"
              "clubhouseID:'CH2',octopusDeviceID:'78',octopusOldRemainingValue:'3750',"
              "octopusRemainingValue:'3650',octopusCardManufactureID:'M2'}\r\n");
    struct stat now {};
    ASSERT_EQ(::stat(env.drive.path("DOV/Log/SD.log").c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino) << "the journal was rewritten in place";
    // The buffer is 16 bytes larger than the first record, so a longer file read through the old
    // descriptor would show as a mismatch.
    std::string seen(first.size() + 16, '\0');
    const ssize_t n = ::pread(before, seen.data(), seen.size(), 0);
    ::close(before);
    ASSERT_GE(n, 0);
    seen.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(seen, first);
    // No temporary file is left behind.
    EXPECT_EQ(env.drive.names("DOV/Log"), std::vector<std::string>{"SD.log"});
}

}  // namespace
}  // namespace zan_pos

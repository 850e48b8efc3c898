// The demo day (scripts/demo) run end to end, twice: every step passes, the
// two reports are the same, the printed receipts read back as what they are,
// and the drawer job holds the kick.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zan_pos::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs `argv` with its standard output and error in `log`; the exit code.
int run(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> store = args;
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string pdfText(const fs::path& pdf, const fs::path& scratch) {
    const fs::path text = scratch / (pdf.filename().string() + ".txt");
    if (run({"/usr/bin/pdftotext", "-layout", pdf.string(), text.string()}, scratch / "pdftotext.log") != 0)
        return "(pdftotext failed: " + readAll(scratch / "pdftotext.log") + ")";
    return readAll(text);
}

class DemoDay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zanpos-demo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        // zanpos lives in BUILD/bin; the script in SOURCE/scripts, beside tests/fixtures.
        build_ = fs::path(std::getenv("ZAN_POS_ZANPOS")).parent_path().parent_path();
        script_ = fs::path(std::getenv("ZAN_POS_FIXTURES")).parent_path().parent_path() / "scripts" / "demo";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }

    // One day into scratch/day; its report.
    std::string runDay(const std::string& name) {
        const fs::path log = scratch_ / (name + ".log");
        const int rc = run({"/bin/bash", script_.string(), build_.string(), (scratch_ / "day").string()}, log);
        EXPECT_EQ(rc, 0) << readAll(log);
        return readAll(scratch_ / "day" / "report.txt");
    }

    fs::path scratch_, build_, script_;
};

TEST_F(DemoDay, EveryStepPassesTwiceWithTheSameReportAndThePaperReadsBack) {
    const std::string first = runDay("first");
    std::vector<std::string> steps;
    for (const std::string& line : linesOf(first))
        if (line.rfind("✓", 0) == 0 || line.rfind("✗", 0) == 0) steps.push_back(line);
    ASSERT_EQ(steps.size(), 8u) << first;
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].rfind("✓ " + std::to_string(i + 1) + ". ", 0), 0u) << steps[i];
    EXPECT_THAT(first, HasSubstr("Deduct\t51234567, 1250, 3750"));
    EXPECT_THAT(first, HasSubstr("Deduct\t51234567, 800, 2950"));
    EXPECT_THAT(first, HasSubstr("AddValue\t87654321, 1000, 1300"));

    EXPECT_EQ(runDay("second"), first);

    // The paper of the (second) day, in the order it was printed.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(scratch_ / "day" / "printer")) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> pdfs, jobs;
    for (const fs::path& f : files) {
        if (f.extension() == ".pdf") pdfs.push_back(pdfText(f, scratch_));
        else jobs.push_back(readAll(f));
    }
    ASSERT_EQ(pdfs.size(), 7u);
    // The test receipt, both copies.
    EXPECT_THAT(pdfs[0], HasSubstr("Testing"));
    EXPECT_THAT(pdfs[0], HasSubstr("Official Receipt"));
    EXPECT_THAT(pdfs[1], HasSubstr("Receipt Copies"));
    // The first sale.
    for (int i : {2, 3}) {
        EXPECT_THAT(pdfs[i], HasSubstr("Sunrise Club"));
        EXPECT_THAT(pdfs[i], HasSubstr("CH1-R0001001"));
        EXPECT_THAT(pdfs[i], HasSubstr("$125.00"));
    }
    // The notice of the incomplete transaction: the card, the amount.
    EXPECT_THAT(pdfs[4], HasSubstr("IMPORTANT"));
    EXPECT_THAT(pdfs[4], HasSubstr("51234567"));
    EXPECT_THAT(pdfs[4], HasSubstr("CH1-R0001002"));
    EXPECT_THAT(pdfs[4], HasSubstr("$80.00"));
    // The second sale, completed after the notice.
    for (int i : {5, 6}) {
        EXPECT_THAT(pdfs[i], HasSubstr("CH1-R0001002"));
        EXPECT_THAT(pdfs[i], HasSubstr("$80.00"));
        EXPECT_THAT(pdfs[i], HasSubstr("$295.00"));
    }
    EXPECT_THAT(pdfs[2], HasSubstr("Official Receipt"));
    EXPECT_THAT(pdfs[3], HasSubstr("Receipt Copies"));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], std::string("\x1B\x70\x00\x19\xFA", 5));

    // Nothing of the day is left running.
    for (const char* server : {"bridge", "http", "ftp"}) {
        const std::string pid = readAll(scratch_ / "day" / "servers" / (std::string(server) + ".pid"));
        ASSERT_FALSE(pid.empty()) << server;
        EXPECT_NE(::kill(std::stoi(pid), 0), 0) << server << " is still running";
    }
}

}  // namespace
}  // namespace zan_pos::test

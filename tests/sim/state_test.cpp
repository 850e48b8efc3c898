// The reader's state kept beside the scenario: shared by processes, started
// afresh when the scenario changes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/sim_fixture.h"

namespace zan_pos::test {
namespace {

using ::testing::HasSubstr;

// The card every test starts from. Its Value=5000 is the start of every balance worked out below.
constexpr const char* kCard = "[CARD]\nNumber=12345678\nDetails=10-20-1-0-3\nManufactureID=A1B2C3D4\nValue=5000\n";

// Runs `work` in a child process; its exit status (0 when all went well).
int inChildProcess(const std::function<int()>& work) {
    // The child gets a copy of the fixture, loaded library included, so the parent learns what the
    // child did only through what the reader keeps on disk.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // 99 is reported when `work` throws. _exit skips destructors and exit handlers, so the
        // child's copy of the temporary drive and the environment guard are not torn down.
        int code = 99;
        try {
            code = work();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child ended by a signal, so it never mixes with
    // a step code.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void setModified(const std::filesystem::path& file, timespec when) {
    // Access and modification times are both set, to the nanosecond; flag 0 follows symbolic
    // links.
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

using StateTest = SimTest;

TEST_F(StateTest, ASecondProcessSeesTheValueAndTheFaultsTheFirstLeft) {
    // Two Poll faults are queued: the child uses the first, and the parent must get the second.
    useScenario(std::string(kCard) + "[FAULTS]\nPoll=100032,100016\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);

    // Each step returns its own code, 1 to 4, so the assertion below names the step that failed.
    const int child = inChildProcess([&] {
        if (reader_->InitComm(0, 0) != 0) return 1;
        if (poll(0).result != 100032) return 2;
        if (deduct(700) != 4300) return 3;
        if (reader_->WriteID(99) != 0) return 4;
        return 0;
    });
    ASSERT_EQ(child, 0) << "the step of the child process that failed";

    EXPECT_EQ(poll(0).result, 100016) << "the fault after the one the other process used";
    // With the faults used up, Poll gives the balance the child left: 5000 - 700 = 4300.
    EXPECT_EQ(poll(0).result, 4300);
    std::array<std::int32_t, dov::kDeviceInfoCount> info{};
    ASSERT_EQ(reader_->TimeVer(info.data()), 0);
    // The ID the child wrote is read back through TimeVer in the parent.
    EXPECT_EQ(info[0], 99);
}

// One end of a pipe pair between the test and a paying child process.
struct Line {
    // As with pipe(): index 0 is the read end and index 1 the write end.
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
};

// The next byte from `fd`, or 0 when none came within 30 s or the writer is gone.
char receive(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    // Poll timing out, failing or reaching end of file all give 0. No expected reply is 0, so each
    // of them fails the comparisons.
    if (::poll(&p, 1, 30000) != 1 || ::read(fd, &c, 1) != 1) return 0;
    return c;
}

void send(int fd, char c) { ASSERT_EQ(::write(fd, &c, 1), 1); }

// Two processes that both opened the reader pay in strict turns, so each
// payment follows one the other process made after it last paid; then both
// pay freely at once.
TEST_F(StateTest, ProcessesPayingInTurnsAndAtTheSameTimeLoseNoPayment) {
    useScenario(kCard);
    constexpr int kInTurns = 10, kFreely = 15;
    Line lines[2];
    std::vector<pid_t> children;
    for (auto& line : lines) {
        ASSERT_EQ(::pipe(line.toChild), 0);
        ASSERT_EQ(::pipe(line.fromChild), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(line.toChild[1]);
            ::close(line.fromChild[0]);
            const auto answer = [&](char c) { return ::write(line.fromChild[1], &c, 1) == 1; };
            // 'R' is sent only after InitComm succeeds. The parent waits for 'R' from both
            // children before any 'P', so both hold the reader open during every payment.
            if (reader_->InitComm(0, 0) != 0 || !answer('R')) ::_exit(1);
            for (;;) {
                char c = 0;
                if (::read(line.toChild[0], &c, 1) != 1) ::_exit(2);
                // Each 'P' is one deduct of 10. Results below 100000 count as payments here ('D');
                // anything else is reported as 'E'.
                if (c == 'P' && !answer(deduct(10) < 100000 ? 'D' : 'E')) ::_exit(3);
                if (c == 'F') break;
            }
            // Both children run this loop at the same time once each has had its 'F'.
            for (int i = 0; i < kFreely; ++i)
                if (deduct(10) >= 100000) ::_exit(4);
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
        ::close(line.toChild[0]);
        ::close(line.fromChild[1]);
    }
    for (const auto& line : lines) ASSERT_EQ(receive(line.fromChild[0]), 'R') << "a child did not open the reader";
    // Each round the test waits for one child's reply before sending to the other, so the
    // children's payments alternate strictly.
    for (int i = 0; i < kInTurns; ++i)
        for (const auto& line : lines) {
            send(line.toChild[1], 'P');
            ASSERT_EQ(receive(line.fromChild[0]), 'D') << "payment " << i << " failed or did not come within 30 s";
        }
    for (const auto& line : lines) send(line.toChild[1], 'F');
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    for (auto& line : lines) {
        ::close(line.toChild[1]);
        ::close(line.fromChild[0]);
    }
    // The parent opens the reader only now, after both children have exited.
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    // 2 children × (10 + 15) deducts × 10 = 500, so 5000 - 500 = 4500. A lost payment leaves a
    // higher balance.
    EXPECT_EQ(poll(0).result, 5000 - 2 * (kInTurns + kFreely) * 10);
}

TEST_F(StateTest, TheStateStartsAfreshOnlyWhenTheScenarioIsNewer) {
    // Base is an hour in the past with 500 ns, so one nanosecond can be taken off without
    // borrowing from the seconds.
    const timespec base{::time(nullptr) - 3600, 500};
    const struct {
        const char* name;
        timespec stateTime;  // the scenario is dated `base`
        std::int32_t expected;
    } cases[] = {
        {"scenario newer by a nanosecond", {base.tv_sec, base.tv_nsec - 1}, 5000},
        {"both at the same time", base, 4000},
        {"state newer", {base.tv_sec + 1, 0}, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A scenario file of its own: another reader, port closed, state afresh.
        const std::string relative = std::string("case ") + c.name + "/card.ini";
        drive_.writeFile(relative, kCard);
        const std::filesystem::path scenario = drive_.path(relative);
        scenario_.set(scenario.string());
        ASSERT_EQ(reader_->InitComm(0, 0), 0);
        // The deduct writes a state file holding 4000.
        ASSERT_EQ(deduct(1000), 4000);

        // The dates are set after the deduct so that its write cannot overwrite them.
        setModified(scenario, base);
        setModified(scenario.string() + ".state", c.stateTime);
        // Only a scenario strictly newer than its state brings back 5000. Equal times, like a
        // newer state, keep 4000.
        EXPECT_EQ(poll(0).result, c.expected);
    }
}

TEST_F(StateTest, AnEditedScenarioIsReadAgain) {
    useScenario(kCard);
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    ASSERT_EQ(deduct(1000), 4000);

    // The rewritten scenario changes the value to 7000 and adds one Poll fault.
    drive_.writeFile("card.ini", "[CARD]\nValue=7000\n[FAULTS]\nPoll=100016\n");
    const timespec edited{::time(nullptr) - 60, 0};
    setModified(scenarioPath(), edited);
    // The scenario is dated a minute ago and the state a second before that. State written from
    // here on carries the current time, so it stays newer and is kept.
    setModified(statePath(), {edited.tv_sec - 1, 0});
    EXPECT_EQ(poll(0).result, 100016);
    EXPECT_EQ(poll(0).result, 7000);
    EXPECT_EQ(deduct(500), 6500);
    EXPECT_EQ(poll(0).result, 6500) << "and is kept from then on";
}

TEST_F(StateTest, ADamagedStateFileStartsTheReaderAfresh) {
    useScenario(kCard);
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    ASSERT_EQ(deduct(1000), 4000);
    // Truncating the state file to 20 bytes is the damage.
    std::filesystem::resize_file(statePath(), 20);

    ::testing::internal::CaptureStderr();
    // The damaged state is dropped and the balance falls back to the scenario's 5000.
    EXPECT_EQ(poll(0).result, 5000);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("is damaged"));
    EXPECT_EQ(deduct(1), 4999);
    EXPECT_EQ(poll(0).result, 4999) << "the state is written whole again";
}

TEST_F(StateTest, AStateThatCannotBeKeptOnDiskLivesInTheProcess) {
    useScenario(kCard);
    // A directory at the lock file's path.
    std::filesystem::create_directory(drive_.path("card.ini.state.lock"));  // cannot be opened as a file

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(deduct(1000), 4000);
    EXPECT_EQ(poll(0).result, 4000);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(warnings, HasSubstr("kept in this process only"));
    // Exactly one warning line for the three calls, so the problem is reported once.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    // No state file is created on disk.
    EXPECT_FALSE(std::filesystem::exists(statePath()));
}

}  // namespace
}  // namespace zan_pos::test

// Several cards in one scenario: which one the polls find, and a card taken
// away and brought back while the reader is in use.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "sim/sim_fixture.h"

namespace zan_pos::test {
namespace {

using ::testing::HasSubstr;

// [CARD] is card 1 and [CARD.2] is card 2. Card 2 gives no Details or History, so it takes the
// built-in ones, as the first test checks. Its limit is 400.
constexpr const char* kTwoCards = R"([CARD]
Number=11111111
Details=0-0-1-1-2
ManufactureID=AAAA0001
Value=5000
[CARD.2]
Number=22222222
ManufactureID=BBBB0002
Value=300
Limit=400
)";

class SeveralCards : public SimTest {
protected:
    // What the next poll finds: the card number, or "" without a card.
    std::string nextCard() {
        const PollResult p = poll(1);
        // 100032 means no card was found. Any other result is taken as a read, and the card number
        // is the first field of the data.
        return p.result == 100032 ? std::string() : fields(p.data).at(0);
    }
    // Writes the move to the scenario path plus ".hand". The reader carries out the move once and
    // deletes the file.
    void hand(const std::string& move) {
        std::ofstream(scenarioPath().string() + ".hand") << move;
    }
};

// Card=2 puts card 2 on the reader. Its 300 less 100 is 200, and 200 + 201 would pass its own
// limit of 400.
TEST_F(SeveralCards, EachCardKeepsItsOwnValueLimitAndLog) {
    useScenario(std::string(kTwoCards) + "[READER]\nCard=2\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    const PollResult p = poll(2);
    EXPECT_EQ(p.result, 300);
    EXPECT_THAT(p.data, ::testing::StartsWith("22222222,0-0-1-1-2,BBBB0002,17,-150,")) << "built-in history";
    EXPECT_EQ(deduct(100), 200);
    EXPECT_EQ(addValue(201), 100049) << "card 2's own limit";
    EXPECT_EQ(addValue(200), 400);

    hand("1");
    EXPECT_EQ(poll(1).result, 5000) << "card 1 was not touched";
    EXPECT_EQ(deduct(1000), 4000);
    hand("2");
    const auto log = fields(poll(2).data);
    // Field 3 + 1 is the amount of the newest record; field 3 + 5 + 1 is that of the one before.
    EXPECT_EQ(log[3 + 1], "200") << "card 2's newest record is its add-value";
    EXPECT_EQ(log[3 + 5 + 1], "-100");
}

// Each poll takes the next PollCards item: 2, 2, 0 (no card), then 1, which stays because it is
// last. The faulted first poll still uses up an item.
TEST_F(SeveralCards, ThePollQueueSaysWhichCardEachPollFindsAndTheLastStays) {
    useScenario(std::string(kTwoCards) + "[READER]\nPollCards=2,2,0,1\n[FAULTS]\nPoll=100016\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(poll(1).result, 100016) << "a fault still uses up a queue item: card 2 moved on";
    EXPECT_EQ(deduct(10), 100020) << "card 2 is on the reader, but that poll could not read it";
    EXPECT_EQ(nextCard(), "22222222");
    EXPECT_EQ(deduct(10), 290);
    EXPECT_EQ(nextCard(), "");
    EXPECT_EQ(deduct(10), 100020) << "no card: the reader answers as a real one does";
    EXPECT_EQ(addValue(10), 100020);
    EXPECT_EQ(nextCard(), "11111111");
    EXPECT_EQ(nextCard(), "11111111");
    EXPECT_EQ(deduct(10), 4990);
}

// After the hand's move, the rest of the queue is gone, so later polls keep finding no card.
TEST_F(SeveralCards, AHandMovesTheCardOnceAndDropsWhatIsLeftOfTheQueue) {
    useScenario(std::string(kTwoCards) + "[READER]\nPollCards=1,1,1,2\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(nextCard(), "11111111");
    hand("0   ; taken away\n");
    EXPECT_EQ(nextCard(), "");
    EXPECT_FALSE(std::filesystem::exists(scenarioPath().string() + ".hand")) << "the move is carried out once";
    EXPECT_EQ(nextCard(), "") << "the queue was dropped";
    hand("");
    EXPECT_EQ(nextCard(), "") << "an empty hand takes the card away too";
    hand("2");
    // A card brought by hand needs a poll before any payment; after it, 300 - 50 = 250.
    EXPECT_EQ(deduct(50), 100020) << "the card the hand brought is not polled yet";
    EXPECT_EQ(nextCard(), "22222222");
    EXPECT_EQ(deduct(50), 250) << "a payment sees the card the hand brought";

    ::testing::internal::CaptureStderr();
    hand("3");
    EXPECT_EQ(nextCard(), "22222222") << "there is no card 3: nothing moves";
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("is not a card from 0 (none) to 2"));
}

// A payment needs a successful poll of the card now on the reader. A hand swap, a faulted poll, or
// closing and reopening the port all call for a new poll.
TEST_F(SeveralCards, APaymentNeedsTheCardPolledSinceItCameOntoTheReader) {
    useScenario(std::string(kTwoCards) + "[FAULTS]\nPoll=-,100016\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(deduct(10), 100020) << "card 1 lies on the reader but was never polled";
    EXPECT_EQ(addValue(10), 100020);
    EXPECT_EQ(nextCard(), "11111111");
    EXPECT_EQ(deduct(10), 4990);
    // 4990 + 10 brings card 1 back to 5000 without another poll.
    EXPECT_EQ(addValue(10), 5000) << "one poll serves every payment on that card";

    hand("2");
    EXPECT_EQ(deduct(10), 100020) << "a card swapped by hand has not been polled";
    EXPECT_EQ(addValue(10), 100020);
    EXPECT_EQ(poll(1).result, 100016);
    EXPECT_EQ(deduct(10), 100020) << "a poll that could not read the card does not count";
    EXPECT_EQ(nextCard(), "22222222");
    EXPECT_EQ(deduct(10), 290);

    ASSERT_EQ(reader_->PortClose(), 0);
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    // Reopening the port forgets the earlier poll; after the next one, 290 - 10 = 280.
    EXPECT_EQ(deduct(10), 100020) << "a reopened reader polls again";
    EXPECT_EQ(nextCard(), "22222222");
    EXPECT_EQ(deduct(10), 280);
}

// The queue position lives in the reader's shared state, not in process memory. After the child
// polls card 1, the parent's next poll also finds card 1.
TEST_F(SeveralCards, TheQueueAndTheHandAreSharedByProcesses) {
    useScenario(std::string(kTwoCards) + "[READER]\nPollCards=2,1\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(nextCard(), "22222222");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child reports by exit status. _exit ends it at once, without running exit handlers
        // or the rest of the test program.
        const bool ok = reader_->InitComm(0, 0) == 0 && poll(1).result == 5000;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process found card 1";
    EXPECT_EQ(nextCard(), "11111111") << "the queue item the other process used is gone";
}

TEST_F(SeveralCards, BadCardSettingsFallBackWithAWarningEach) {
    ::testing::internal::CaptureStderr();
    // The second [CARD.2] is an empty section, and [CARD.4] follows no [CARD.3], so the cards are
    // 0 to 2. Card=3 and PollCards=1,5 are rejected with warnings, and card 1 stays.
    useScenario(std::string(kTwoCards) + "[CARD.2]\n[CARD.4]\nNumber=44444444\n[READER]\nCard=3\nPollCards=1,5\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(nextCard(), "11111111") << "card 1 stays on the reader";
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(warnings, HasSubstr("[READER] Card=3 is not a card from 0 (none) to 2"));
    EXPECT_THAT(warnings, HasSubstr("[READER] PollCards=1,5 is not a list of cards"));
    hand("4");
    ::testing::internal::CaptureStderr();
    // A hand naming card 4 moves nothing and warns.
    EXPECT_EQ(nextCard(), "11111111") << "[CARD.4] after a gap is not a card";
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("not a card"));
}

// A state file with only value, history and exchangeSequence, and no card position, must still be
// read.
TEST_F(SeveralCards, AStateFileOfTheFormerFormatIsKept) {
    useScenario("[CARD]\nNumber=11111111\nValue=5000\nPresent=N\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    ASSERT_EQ(poll(0).result, 100032);
    // As a build from before several cards left it: one card, no card position.
    drive_.writeFile("card.ini.state",
                     "# libdov_sim reader state, format 1\nvalue=1234\nhistory=\nexchangeSequence=0\n");
    const timespec later{::time(nullptr) + 5, 0};
    const timespec times[2] = {later, later};
    // Both times are set five seconds ahead of now, so the file written here carries a later time
    // than any save the reader made.
    ASSERT_EQ(::utimensat(AT_FDCWD, statePath().c_str(), times, 0), 0);
    // The card position comes from the scenario's Present=N, so there is still no card.
    EXPECT_EQ(poll(0).result, 100032) << "the card position comes from the scenario";
    hand("1");
    // Once the hand brings card 1, the value from the old state file, 1234, is used instead of the
    // scenario's 5000.
    EXPECT_EQ(poll(0).result, 1234) << "the stored value is kept";
}

}  // namespace
}  // namespace zan_pos::test

// Results queued in the scenario's [FAULTS] section.

#include <gtest/gtest.h>

#include "sim/sim_fixture.h"

namespace zan_pos::test {
namespace {

// Without History or Limit this card falls back to its built-in values. The tests here look only
// at poll results and value.
constexpr const char* kCard = "[CARD]\nNumber=12345678\nDetails=10-20-1-0-3\nManufactureID=A1B2C3D4\nValue=5000\n";

using FaultTest = SimTest;

// Each [FAULTS] key names an entry point. Its comma-separated results are returned by that entry's
// calls in turn. Once they run out, the reader behaves normally.
TEST_F(FaultTest, QueuedResultsComeInOrderThenTheReaderBehaves) {
    useScenario(std::string(kCard) + "[FAULTS]\nPoll=100032, 100016\nDeduct=100022\nXFile=90001\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);

    EXPECT_EQ(poll(1).result, 100032);
    EXPECT_EQ(poll(1).result, 100016);
    EXPECT_EQ(poll(1).result, 5000);
    EXPECT_EQ(poll(1).result, 5000);

    // A faulted deduct returns its code and takes nothing. The next one takes 5000 - 100 = 4900.
    EXPECT_EQ(deduct(100), 100022);
    EXPECT_EQ(poll(0).result, 5000) << "a faulted deduct takes nothing";
    EXPECT_EQ(deduct(100), 4900);

    std::array<char, dov::kXFileNameSize> name;
    name.fill(' ');
    EXPECT_EQ(reader_->XFile(name.data()), 90001);
}

// A '*' on the last item keeps returning it after the queue is used up.
TEST_F(FaultTest, ALastItemWithAStarRepeatsForEver) {
    useScenario(std::string(kCard) + "[FAULTS]\nPoll=100016,100032*\nHouseKeeping=100099*\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(poll(0).result, 100016);
    for (int i = 0; i < 25; ++i) ASSERT_EQ(poll(0).result, 100032) << "poll " << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reader_->HouseKeeping(), 100099);
}

// A '-' item lets that call work normally and uses up its place in the queue. So Deduct=-,100022,-
// passes the 1st and 3rd deducts, faults the 2nd, and leaves the 4th with an empty queue.
TEST_F(FaultTest, ADashLetsItsCallDoItsWorkSoAFaultWaitsForALaterCall) {
    useScenario(std::string(kCard) + "[FAULTS]\nDeduct=-, 100022,-\nPoll=-,100032\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(poll(1).result, 5000);
    EXPECT_EQ(poll(1).result, 100032);
    EXPECT_EQ(deduct(100), 4900) << "the first deduct goes through";
    EXPECT_EQ(deduct(100), 100022);
    EXPECT_EQ(deduct(100), 4800);
    EXPECT_EQ(deduct(100), 4700);
    EXPECT_EQ(poll(1).result, 4700);
    // Each call above saved the queue in the state file and read it back.
}

// A faulted InitComm leaves the port closed, so the poll answers 100001 until a later InitComm
// succeeds.
TEST_F(FaultTest, AFailedInitCommLeavesThePortClosed) {
    useScenario(std::string(kCard) + "[FAULTS]\nInitComm=100001\n");
    EXPECT_EQ(reader_->InitComm(0, 0), 100001);
    EXPECT_EQ(poll(0).result, 100001);
    EXPECT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(poll(0).result, 5000);
}

TEST_F(FaultTest, ARefusalThatReadTheCardHandsBackItsData) {
    // The resident look-up accepts these refusals and decodes the card's data.
    useScenario(std::string(kCard) + "[FAULTS]\nPoll=100019,100024,100034,100016\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    // These three codes still come with the card data of sub-command 1.
    for (const std::int32_t code : {100019, 100024, 100034}) {
        const PollResult p = poll(1);
        EXPECT_EQ(p.result, code);
        EXPECT_EQ(p.data, "12345678,10-20-1-0-3,A1B2C3D4") << code;
    }
    const PollResult unread = poll(1);
    EXPECT_EQ(unread.result, 100016);
    EXPECT_EQ(unread.data, "") << "a card read error reads nothing";
}

}  // namespace
}  // namespace zan_pos::test

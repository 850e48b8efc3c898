// The card on the simulated reader: poll data, payments, device information.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "sim/sim_fixture.h"

namespace zan_pos::test {
namespace {

using ::testing::StartsWith;

// A ';' starts a comment inside a value. History is read five fields per record, giving two
// records here. Poll data is built from Number, Details, ManufactureID and History.
constexpr const char* kCard = R"([CARD]
Number=12345678
Details=10-20-1-0-3          ; add-value detail, machine, class, language, fund units
ManufactureID=A1B2C3D4
Value=5000
Limit=10000
History=1,100,20260101120000,M1,S1,2,200,20260102120000,M2,S2
Present=Y
)";

using CardTest = SimTest;

// Every sub-command answers the card value, 5000. Sub-command 0 gives number and details, 1 adds
// the manufacture ID, and 2 adds the history records.
TEST_F(CardTest, EachPollSubCommandGivesItsLayout) {
    useScenario(kCard);
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    const struct {
        std::uint8_t subCommand;
        const char* data;
    } cases[] = {
        {0, "12345678,10-20-1-0-3"},
        {1, "12345678,10-20-1-0-3,A1B2C3D4"},
        {2, "12345678,10-20-1-0-3,A1B2C3D4,1,100,20260101120000,M1,S1,2,200,20260102120000,M2,S2"},
    };
    for (const auto& c : cases) {
        const PollResult p = poll(c.subCommand);
        EXPECT_EQ(p.result, 5000) << int(c.subCommand);
        EXPECT_EQ(p.data, c.data) << int(c.subCommand);
    }
    // Either argument out of its range gives 100003.
    EXPECT_EQ(poll(3).result, 100003) << "sub-commands run from 0 to 2";
    EXPECT_EQ(poll(0, 31).result, 100003) << "time-outs run from 0 to 30";
}

TEST_F(CardTest, EveryCallButInitCommNeedsAnOpenPort) {
    useScenario(kCard);
    // The buffers live outside the lambdas, which capture them by reference, so they must outlive
    // the calls below.
    std::array<std::int32_t, dov::kDeviceInfoCount> info{};
    std::array<char, dov::kXFileNameSize> name{};
    const std::vector<std::pair<const char*, std::function<std::int32_t()>>> calls = {
        {"PortClose", [&] { return reader_->PortClose(); }},
        {"Poll", [&] { return poll(0).result; }},
        {"Deduct", [&] { return deduct(10); }},
        {"AddValue", [&] { return addValue(10); }},
        {"TxnAmt", [&] { return reader_->TxnAmt(10, -30000, 0, 0); }},
        {"TimeVer", [&] { return reader_->TimeVer(info.data()); }},
        {"WriteID", [&] { return reader_->WriteID(7); }},
        {"Reset", [&] { return reader_->Reset(); }},
        {"XFile", [&] { return reader_->XFile(name.data()); }},
        {"HouseKeeping", [&] { return reader_->HouseKeeping(); }},
    };
    // Every entry, PortClose included, answers 100001 while the port is closed.
    for (const auto& [entry, call] : calls) EXPECT_EQ(call(), 100001) << entry << " before InitComm";

    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    EXPECT_EQ(reader_->Reset(), 0);
    EXPECT_EQ(reader_->HouseKeeping(), 0);
    EXPECT_EQ(reader_->TxnAmt(1250, -30000, 0, 0), 0);
    EXPECT_EQ(reader_->PortClose(), 0);
    // PortClose closes the port again, so every call goes back to 100001.
    for (const auto& [entry, call] : calls) EXPECT_EQ(call(), 100001) << entry << " after PortClose";
    EXPECT_EQ(deduct(10), 100001);
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    // The value is still 5000: payments tried while the port was closed took nothing.
    EXPECT_EQ(poll(0).result, 5000) << "nothing was paid while the port was closed";
}

// Deduct and AddValue answer the new value. Refused payments leave the value alone and are not
// logged.
TEST_F(CardTest, PaymentsChangeTheValueWithinTheLimitAndAreLoggedNewestFirst) {
    useScenario(kCard);
    ASSERT_EQ(reader_->InitComm(0, 0), 0);

    // 5000 - 1200 leaves 3800; asking 3801 next is one more than the card holds.
    EXPECT_EQ(deduct(1200), 3800);
    EXPECT_EQ(deduct(3801), 100048) << "insufficient fund";
    EXPECT_EQ(deduct(-1), 100003);
    // 3800 + 6200 reaches the card limit of 10000 exactly.
    EXPECT_EQ(addValue(6200, 1), 10000) << "up to the limit exactly";
    EXPECT_EQ(addValue(1), 100049) << "the limit would be exceeded";
    EXPECT_EQ(addValue(-5), 100003);
    EXPECT_EQ(deduct(10000), 0) << "the whole value may be spent";

    const PollResult p = poll(2);
    EXPECT_EQ(p.result, 0);
    const auto f = fields(p.data);
    // Three header fields, then five records of five fields each: the three accepted payments and
    // the card's two records. The four refusals added nothing.
    ASSERT_EQ(f.size(), 3u + 5 * 5) << p.data;
    // Newest first: the last deduct, the add-value, the first deduct, then the card's own log.
    EXPECT_EQ(f[4], "-10000");
    EXPECT_EQ(f[9], "6200");
    EXPECT_EQ(f[14], "-1200");
    EXPECT_EQ(f[7], "5678") << "the receipt digits of the deduct block";
    EXPECT_EQ(f[12], "4321") << "the receipt digits of the add-value block";
    EXPECT_EQ(f[16], "1715004") << "the machine is the reader's device ID";
    EXPECT_THAT(f[15], ::testing::MatchesRegex("[0-9]{14}"));
    // Field 18 is the first field of the fourth record, which is the scenario's record
    // "1,100,...".
    EXPECT_EQ(f[18], "1") << "the scenario's newest record follows";
}

// Each of the twelve history records is about 60 characters long. Even the ten a card keeps would
// pass the 511-character limit of the poll data.
TEST_F(CardTest, TheCardKeepsTenRecordsAndThePollDataFitsItsBuffer) {
    std::string history;
    for (int i = 0; i < 12; ++i) {
        if (i) history += ",";
        history += "SP" + std::to_string(i) + ",1," + std::string(20, 'T') + "," + std::string(30, 'M') + ",S";
    }
    useScenario("[CARD]\nNumber=1\nDetails=0-0-1-1-0\nManufactureID=X\nValue=10\nHistory=" + history + "\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);

    const PollResult p = poll(2);
    EXPECT_LE(p.data.size(), 511u);
    const auto f = fields(p.data);
    // After the three header fields, the data may hold only whole five-field records.
    EXPECT_EQ((f.size() - 3) % 5, 0u) << "only whole records: " << p.data;
    EXPECT_GE(f.size(), 3u + 5 * 5) << "as many records as fit";
    EXPECT_EQ(f[3], "SP0");

    // The value is 10, so ten deducts of 1 answer 9 down to 0.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(deduct(1), 9 - i);
    const auto after = fields(poll(2).data);
    // Each record now has the amount -1: the ten payments pushed out all twelve scenario records.
    for (std::size_t i = 3; i < after.size(); i += 5) EXPECT_EQ(after[i + 1], "-1") << "only the ten payments remain";
}

// Present=N: a poll times out with 100032 and no data, and a payment answers 100020.
TEST_F(CardTest, WithoutACardPollsTimeOutAndPaymentsFindNoCard) {
    useScenario("[CARD]\nValue=5000\nPresent=N\n");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    const PollResult p = poll(1, 30);
    EXPECT_EQ(p.result, 100032);
    EXPECT_EQ(p.data, "");
    EXPECT_EQ(deduct(100), 100020);
    EXPECT_EQ(addValue(100), 100020);
}

TEST_F(CardTest, TimeVerReportsTheDeviceAndTheWrittenIdentifier) {
    useScenario(std::string(kCard) +
                "[DEVICE]\nDeviceID=111\nOperID=2\nDevTime=3\nCompID=4\nKeyVer=5\nEODVer=6\nBLVer=7\nFIRMVer=8\n"
                "CCHSVer=9\nLocID=10\nIntermBLVer=11\n");
    // The [DEVICE] keys fill info[0] to info[10] in order. info[11] is set first to show that
    // TimeVer leaves it alone.
    ASSERT_EQ(reader_->InitComm(0, 0), 0);
    std::array<std::int32_t, dov::kDeviceInfoCount> info{};
    info[11] = -7;
    ASSERT_EQ(reader_->TimeVer(info.data()), 0);
    // std::array == compiles only for equal sizes, so this also fixes kDeviceInfoCount at 12.
    EXPECT_EQ(info, (std::array<std::int32_t, 12>{111, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -7}))
        << "eleven numbers; the twelfth is the caller's";

    // WriteID replaces the device ID in info[0]. The payment that follows records it as its
    // machine, field 6.
    ASSERT_EQ(reader_->WriteID(4242), 0);
    ASSERT_EQ(reader_->TimeVer(info.data()), 0);
    EXPECT_EQ(info[0], 4242);
    EXPECT_EQ(deduct(1), 4999);
    EXPECT_EQ(fields(poll(2).data)[6], "4242") << "payments name the new device ID";
}

// ScopedEnv controls ZAN_POS_SIM_VERBOSE. clear() unsets it and nothing is written; set("1") makes
// TxnAmt describe the display on standard error.
TEST_F(CardTest, TheDisplayIsDescribedOnlyWhenAsked) {
    useScenario(kCard);
    ScopedEnv verbose("ZAN_POS_SIM_VERBOSE");
    ASSERT_EQ(reader_->InitComm(0, 0), 0);

    verbose.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(reader_->TxnAmt(1250, -30000, 2, 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    verbose.set("1");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(reader_->TxnAmt(1250, -30000, 2, 0), 0);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    // The amount 1250 is shown as $125.00, -30000 as a blank remaining value, and the third
    // argument as the LED.
    EXPECT_THAT(shown, StartsWith("libdov_sim: display: amount $125.00, remaining (blank), LED 2"));
}

}  // namespace
}  // namespace zan_pos::test

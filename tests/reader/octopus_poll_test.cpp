/*
 * Exercises the poll entry points of clsOctopus against a scripted reader and scripted operator
 * dialogs from the OctopusTest fixture. Each test queues reader results with failPolls, queue or
 * setCard, and queues dialog answers. It then calls mtdPollTxn or mtdPollResidentOctopusTxn,
 * either directly or by name through object->invoke. Last, it checks the recorded reader calls,
 * the Poll lines of the API log, the message boxes shown and the card properties. The expected log
 * stamps show the fixture clock starting at 17/10/2011 23:59:59 and moving two seconds per failed
 * poll inside a force-retry window.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/dialogs.h"
#include "reader/octopus_fixture.h"

namespace zan_pos {
namespace {

using platform::answer::kCancel;
using platform::answer::kOK;
using platform::answer::kRetry;

// Reader result that the log and the retry box describe as a poll timeout with no card present;
// failPolls queues it unless given another code.
constexpr std::int32_t kNoCard = 100032;

// Fixture adding a one-call poll helper, a result queue helper and a filter over the API log.
class Poll : public test::OctopusTest {
protected:
    // Every test here expects reader calls through octopus, so the shared instance is authorised
    // before each one.
    void SetUp() override { authorise(); }

    // Polls once through mtdPollTxn with sub-command 1 by default and a timeout of 30. The final 0
    // is the amount sent with TxnAmt after a reconnect, as the communication test shows.
    // subCommand and timeout are named variables because the method writes the clamped values
    // back, as the dispatch test checks.
    bool poll(std::int16_t forceRetry, std::int16_t subCommand = 1) {
        std::int16_t timeout = 30;
        return octopus->mtdPollTxn(subCommand, timeout, forceRetry, 0);
    }
    // Queues n identical results for the reader's Poll entry, used one per poll. Once the queue is
    // spent, later polls find a card, as WithoutAWindowTheOperatorDecides shows.
    void failPolls(int n, std::int32_t code = kNoCard) {
        for (int i = 0; i < n; ++i) env.reader->queue("Poll", code);
    }
    // Keeps only the API log lines whose tab-separated category column is Poll, in the order they
    // were written.
    std::vector<std::string> pollLines() const {
        std::vector<std::string> lines;
        for (const auto& l : apiLog())
            if (l.find("\tPoll\t") != std::string::npos) lines.push_back(l);
        return lines;
    }
};

// Both dispatch names clamp the same way: sub-commands 1 and 2 pass through, while 5 and -1 become
// 0. A timeout above 30 becomes 30 and one below 0 becomes 0, so (5, 45) polls as (0, 30) and (-1,
// -3) as (0, 0).
TEST_F(Poll, SubCommandAndTimeOutAreClampedAndWrittenBackThroughDispatch) {
    struct Case {
        std::int16_t subCommand, timeout, polledSub, polledTimeout;
    };
    const Case cases[] = {{5, 45, 0, 30}, {-1, -3, 0, 0}, {2, 30, 2, 30}, {1, 0, 1, 0}};
    for (const char* member : {"mtdPollTxn", "mtdPollResidentOctopusTxn"}) {
        for (const auto& c : cases) {
            // Calls are cleared per case so the single Poll checked below belongs to this case.
            env.reader->clearCalls();
            std::vector<Variant> args{Variant(c.subCommand), Variant(c.timeout)};
            EXPECT_EQ(object->invoke(member, args), Variant(true));
            EXPECT_EQ(args[0], Variant(c.polledSub)) << member;
            EXPECT_EQ(args[1], Variant(c.polledTimeout)) << member;
            ASSERT_EQ(env.reader->count("Poll"), 1);
            // The reader gets exactly the clamped pair, sub-command first, and the same pair is
            // written back into args.
            EXPECT_EQ(env.reader->calls()[0].args, (std::vector<std::int64_t>{c.polledSub, c.polledTimeout}));
        }
    }
}

TEST_F(Poll, ACardAtTheFirstPollIsDecodedAndLogged) {
    // The poll returns 4321 as the value and comma-separated data. The first field becomes CardNo
    // and the third becomes CardManufactureID. The fifth dash field of the second, 3, becomes
    // CardAvalFund.
    env.reader->setCard(4321, "12345678,10-20-1-0-3,MF99");
    EXPECT_TRUE(poll(0));
    EXPECT_EQ(env.reader->count("Poll"), 1);
    // The logged message is the card number, a comma and a space, then the value.
    EXPECT_EQ(pollLines(), (std::vector<std::string>{"17/10/2011 23:59:59\tPoll\t12345678, 4321"}));
    EXPECT_EQ(octopus->OriginalValue(), 4321);
    EXPECT_EQ(octopus->RemainingValue(), 4321);
    EXPECT_EQ(octopus->CardNo(), "12345678");
    EXPECT_EQ(octopus->CardManufactureID(), Variant("MF99"));
    EXPECT_EQ(octopus->CardAvalFund(), Variant(std::int16_t{3}));
    // A card on the first poll shows no box and leaves ErrCode empty.
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(octopus->ErrCode(), "");
}

TEST_F(Poll, AForceRetryWindowOfTwentyGivesTenPollsAndNineBoxes) {
    failPolls(100);
    // With a window of 20, failures at 2, 4, ... 20 seconds give 10 polls. No box follows the last
    // one, so there are 9 boxes.
    EXPECT_FALSE(poll(20));
    EXPECT_EQ(env.reader->count("Poll"), 10);
    std::vector<std::string> expected;
    for (int s = 1; s <= 19; s += 2) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "18/10/2011 00:00:%02d", s);  // 2, 4, ... 20 s after 23:59:59
        expected.push_back(std::string(stamp) + "\tPoll\t100032 Time out polling card/ no card present");
    }
    EXPECT_EQ(pollLines(), expected);
    // Every retry box is the same system-modal OK box with an exclamation icon. Its title joins
    // the code and a name, and its text adds Please Try Again.
    ASSERT_EQ(boxes().size(), 9u);
    const platform::MessageBox tryAgain{"100032: ERR_POLLTIME", "Time out polling card/ no card present\r\nPlease Try Again",
                                        platform::Buttons::OK, platform::Icon::Exclamation, platform::Modality::System,
                                        true};
    for (const auto& box : boxes()) EXPECT_EQ(box, tryAgain);
    EXPECT_EQ(octopus->ErrCode(), "100032");
    // After the window runs out, ErrCode holds the last code and RemainingValue stays at -999, the
    // value a new instance starts with.
    EXPECT_EQ(octopus->RemainingValue(), -999);
}

// Windows of 1 or 2 allow one poll and no box, 3 allows two polls and 5 allows three. A negative
// window still polls once. In every case there is one box fewer than polls.
TEST_F(Poll, AWindowEndsEarlierAsItsLengthSays) {
    struct Case {
        std::int16_t window;
        int polls, boxes;
    };
    const Case cases[] = {{1, 1, 0}, {2, 1, 0}, {-4, 1, 0}, {3, 2, 1}, {5, 3, 2}};
    for (const auto& c : cases) {
        // A fresh authorised instance per case, so no earlier case's state carries over. Boxes are
        // counted as a difference because the dialog record is shared.
        auto fresh = std::make_shared<clsOctopus>();
        ASSERT_TRUE(fresh->mtdAuthorise(test::kPassPhrase));
        env.reader->clearCalls();
        const std::size_t boxesBefore = boxes().size();
        failPolls(c.polls, 100016);  // every poll the call makes fails
        std::int16_t sub = 1, timeout = 10;
        EXPECT_FALSE(fresh->mtdPollTxn(sub, timeout, c.window, 0));
        EXPECT_EQ(env.reader->count("Poll"), c.polls) << c.window;
        EXPECT_EQ(boxes().size() - boxesBefore, static_cast<std::size_t>(c.boxes)) << c.window;
        EXPECT_EQ(fresh->ErrCode(), "100016") << c.window;
    }
}

TEST_F(Poll, WithoutAWindowTheOperatorDecides) {
    // Retry after "Present card again", then the card comes.
    failPolls(2);
    // With window 0 each failure asks the operator through a Retry/Cancel box. Two Retry answers
    // let the third poll find the card.
    env.dialogs->queue(kRetry);
    env.dialogs->queue(kRetry);
    EXPECT_TRUE(poll(0));
    EXPECT_EQ(env.reader->count("Poll"), 3);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text, "Present card again");
    EXPECT_EQ(boxes()[0].buttons, platform::Buttons::RetryCancel);
    // Every poll is logged, the two failures as well as the card.
    EXPECT_EQ(pollLines().size(), 3u);

    // Cancel ends the call and leaves ErrCode as an earlier call set it.
    failPolls(1, 100020);
    // A window of 1 polls once without a box and sets ErrCode to 100020, giving the next step a
    // known earlier value.
    EXPECT_FALSE(poll(1));
    ASSERT_EQ(octopus->ErrCode(), "100020");
    failPolls(1);
    env.dialogs->queue(kCancel);
    EXPECT_FALSE(poll(0));
    EXPECT_EQ(octopus->ErrCode(), "100020");

    // A code that cannot be retried: one OK box, then false.
    env.reader->clearCalls();
    // Code 100048 is not retried even with window 0: one OK box, one poll, then false.
    failPolls(1, 100048);
    const std::size_t before = boxes().size();
    EXPECT_FALSE(poll(0));
    EXPECT_EQ(env.reader->count("Poll"), 1);
    ASSERT_EQ(boxes().size(), before + 1);
    EXPECT_EQ(boxes().back().text, "Insufficient value");
    EXPECT_EQ(boxes().back().buttons, platform::Buttons::OK);
}

TEST_F(Poll, AnIncompleteResultWithAnOkOnlyBoxIsPolledAgain) {
    // Code 100022 with window 0 gets an OK-only box. After OK the call polls again instead of
    // ending, and the second poll finds the card.
    failPolls(1, 100022);
    env.dialogs->queue(kOK);
    EXPECT_TRUE(poll(0));
    EXPECT_EQ(env.reader->count("Poll"), 2);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].buttons, platform::Buttons::OK);
}

TEST_F(Poll, CommunicationErrorsReconnectTheReaderAndShowTheAmountAgain) {
    // 100005 reconnects, the operator retries, the card comes.
    failPolls(1, 100005);
    env.dialogs->queue(kRetry);
    std::int16_t sub = 1, timeout = 30;
    // The last argument, 880, is the amount the reader is given again after reconnecting.
    EXPECT_TRUE(octopus->mtdPollTxn(sub, timeout, 0, 880));
    std::vector<std::string> entries;
    for (const auto& c : env.reader->calls()) entries.push_back(c.entry);
    // 100005 is followed by InitComm, TxnAmt and TimeVer. After the Retry answer, TxnAmt is sent
    // again before the next Poll.
    EXPECT_EQ(entries, (std::vector<std::string>{"Poll", "InitComm", "TxnAmt", "TimeVer", "TxnAmt", "Poll"}));
    // The repeated TxnAmt carries the amount, then -30000, 0, 0.
    EXPECT_EQ(env.reader->calls()[4].args, (std::vector<std::int64_t>{880, -30000, 0, 0}));

    // 100001 reconnects, shows an OK box and ends the call; no amount, no display.
    env.reader->clearCalls();
    failPolls(1, 100001);
    // 100001 reconnects the same way but ends the call with an OK box, so there is no second
    // TxnAmt and no further Poll.
    EXPECT_FALSE(octopus->mtdPollTxn(sub, timeout, 0, 0));
    entries.clear();
    for (const auto& c : env.reader->calls()) entries.push_back(c.entry);
    EXPECT_EQ(entries, (std::vector<std::string>{"Poll", "InitComm", "TxnAmt", "TimeVer"}));
    EXPECT_EQ(boxes().back().text, "MOP connection failure");
    EXPECT_EQ(boxes().back().buttons, platform::Buttons::OK);
}

TEST_F(Poll, TheResidentVariantAcceptsReadableRefusedCards) {
    // For the resident variant these four codes count as a card. The call returns true, the value
    // fields take the returned code, and two lines are logged: the code with its description, then
    // the card line.
    const std::pair<std::int32_t, std::string> accepted[] = {
        {100019, "Card is blocked"},
        {100021, "The last add value date of card is greater than 1000 days"},
        {100024, "Card is blocked by this call. In this case, PollData contains the transaction record."},
        {100034, "Card authentication error"}};
    for (const auto& [code, description] : accepted) {
        env.reader->clearCalls();
        const std::size_t lines = pollLines().size();
        // The queued poll returns the code as its value with card data, so CardClass 9 comes from
        // the third dash field.
        env.reader->queue("Poll", code, "555" + std::to_string(code) + ",1-2-9-1-4,MF");
        std::int16_t sub = 1, timeout = 30;
        EXPECT_TRUE(octopus->mtdPollResidentOctopusTxn(sub, timeout, 0, 0)) << code;
        EXPECT_EQ(env.reader->count("Poll"), 1);
        EXPECT_EQ(octopus->RemainingValue(), code);
        EXPECT_EQ(octopus->OriginalValue(), code);
        EXPECT_EQ(octopus->CardClass(), 9);
        const auto all = pollLines();
        ASSERT_EQ(all.size(), lines + 2);
        EXPECT_EQ(all[lines], "17/10/2011 23:59:59\tPoll\t" + std::to_string(code) + " " + description);
        EXPECT_EQ(all[lines + 1], "17/10/2011 23:59:59\tPoll\t555" + std::to_string(code) + ", " + std::to_string(code));
    }
    // None of the accepted codes shows a box.
    EXPECT_TRUE(boxes().empty());

    // The plain poll refuses the blocked card with its OK box.
    failPolls(1, 100019);
    // mtdPollTxn instead refuses 100019 with an Invalid card box and returns false.
    EXPECT_FALSE(poll(0));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Invalid card");
}

TEST_F(Poll, TheResidentVariantHandlesEarlierFailuresAsUsual) {
    // Two no-card failures in a window of 20 come before the accepted code. They give two retry
    // boxes and stamps 2 and 4 seconds after the start, while the accepted card line carries the
    // start stamp.
    failPolls(2);
    env.reader->queue("Poll", 100019, "777,1-2-3-4-5,MF");
    std::int16_t sub = 1, timeout = 30;
    EXPECT_TRUE(octopus->mtdPollResidentOctopusTxn(sub, timeout, 20, 0));
    EXPECT_EQ(env.reader->count("Poll"), 3);
    EXPECT_EQ(boxes().size(), 2u);  // two "Please Try Again" boxes
    const auto lines = pollLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 19), "18/10/2011 00:00:01");
    EXPECT_EQ(lines[1].substr(0, 19), "18/10/2011 00:00:03");
    EXPECT_EQ(lines[3], "17/10/2011 23:59:59\tPoll\t777, 100019");
}

// A reader that fills the whole poll buffer and leaves no NUL in it.
class FullBufferReader final : public platform::ReaderLibrary {
public:
    std::int32_t InitComm(std::uint8_t, std::int32_t) override { return 0; }
    std::int32_t PortClose() override { return 0; }
    // Fills all dov::kPollDataSize bytes with x and overwrites the front with seven comma-ended
    // fields, so no NUL ends the data. It returns 1500 as the value.
    std::int32_t Poll(std::uint8_t, std::uint8_t, char* pollData512) override {
        const std::string head = "31415926,1-2-3-4-5,MF,S1,100,T1,M1,";
        std::memset(pollData512, 'x', dov::kPollDataSize);
        std::memcpy(pollData512, head.data(), head.size());
        return 1500;
    }
    std::int32_t Deduct(std::int32_t, std::uint8_t*) override { return 0; }
    std::int32_t AddValue(std::int32_t, std::uint8_t, std::uint8_t*) override { return 0; }
    std::int32_t TxnAmt(std::int32_t, std::int32_t, std::uint8_t, std::uint8_t) override { return 0; }
    std::int32_t TimeVer(std::int32_t*) override { return 0; }
    std::int32_t WriteID(std::int32_t) override { return 0; }
    std::int32_t Reset() override { return 0; }
    std::int32_t XFile(char*) override { return 0; }
    std::int32_t HouseKeeping() override { return 0; }
};

TEST_F(Poll, PollDataFillingTheWholeBufferIsCutAtItsEnd) {
    // Installs the full-buffer reader for this test, with the first two services null.
    platform::ScopedServices full(platform::Services{nullptr, nullptr, std::make_shared<FullBufferReader>()});
    // With sub-command 2, the fields after the manufacturer ID are decoded into TxnHist.
    std::int16_t sub = 2, timeout = 10;
    ASSERT_TRUE(octopus->mtdPollTxn(sub, timeout, 0, 0));
    // The service-info field runs from the last comma to the end of the buffer, so it holds
    // exactly the x bytes left after the head.
    const std::string serviceInfo(dov::kPollDataSize - std::strlen("31415926,1-2-3-4-5,MF,S1,100,T1,M1,"), 'x');
    EXPECT_EQ(octopus->TxnHist(), "{\"TxnHist\":[{\"SPID\":\"S1\",\"TxnAmt\":\"100\", \"TxnTime\":\"T1\", "
                                  "\"MachID\":\"M1\", \"ServInfo\":\"" + serviceInfo + "\"}]}");
    // JSONTxnHist returns the same text as TxnHist.
    EXPECT_EQ(octopus->JSONTxnHist(), octopus->TxnHist());
}

}  // namespace
}  // namespace zan_pos

// The recovery of an incomplete transaction, pass by pass.

#include <gtest/gtest.h>

#include <unistd.h>

#include "reader/payment_fixture.h"

namespace zan_pos {
namespace {

using platform::answer::kCancel;
using platform::answer::kOK;
using platform::answer::kRetry;
using test::kCardData;
using test::kOtherCardData;

// Reader result treated as no card at a recovery pass; misses queues it.
constexpr std::int32_t kMiss = 100032;
// Box text naming the card the recovery waits for.
const std::string kWanted = "Retry please (Octopus no. 12345678)";
// The miss box in recovery ends with Poll Error, not Please Try Again as in a plain poll.
const std::string kMissBox = "Time out polling card/ no card present\r\nPoll Error";

// Host name as the printed notice records it. The buffer is zeroed and one byte short is passed,
// so the result always ends in NUL.
std::string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

class Recovery : public test::PaymentTest {
protected:
    // Runs mtdPollTxn100022 for the original card with operator OP1, amount 1250, receipt
    // CH1-R0005678, earlier code 100022 and the interrupted action. window is the quiet period in
    // which misses get OK boxes instead of Retry/Cancel.
    bool recover(std::int16_t window = 20, const std::string& action = "Deduct",
                 const std::string& original = test::kCardNo) {
        std::int16_t sub = 1, timeout = 10;
        return octopus->mtdPollTxn100022(sub, timeout, original, "OP1", 1250, "CH1-R0005678", "100022", action,
                                         window);
    }
    // Queues n no-card results, one per pass.
    void misses(int n) { queuePolls(std::vector<std::int32_t>(static_cast<std::size_t>(n), kMiss)); }
    // Operator answers for `passes` quiet passes without a card: both boxes OK.
    void acknowledgeQuietMisses(int passes) {
        // Two OK answers per pass: one for the miss box, one for the wanted-card box.
        for (int i = 0; i < 2 * passes; ++i) env.dialogs->queue(kOK);
    }
};

TEST_F(Recovery, TheRightCardAtTheFirstPassEndsItAtOnce) {
    env.reader->setCard(4000, kCardData);
    // The matching card on the first poll ends the recovery with no box and no notice. ErrCode
    // keeps the fixture's earlier value.
    EXPECT_TRUE(recover());
    EXPECT_EQ(env.reader->count("Poll"), 1);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(printer.script.notices.empty());
    EXPECT_EQ(messages("Poll"), (std::vector<std::string>{"12345678, 4000"}));
    EXPECT_EQ(octopus->OriginalValue(), 4000);
    EXPECT_EQ(octopus->RemainingValue(), 4000);
    EXPECT_EQ(octopus->ErrCode(), test::kEarlierErrCode);
}

TEST_F(Recovery, AWrongCardIsNamedInAnOkBoxUntilTheRightOneComes) {
    queuePolls({2000}, kOtherCardData);
    // The wrong card gets one OK box and is not logged. The second poll reads the right card,
    // whose line shows 5000.
    EXPECT_TRUE(recover());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, kWanted);
    EXPECT_EQ(boxes()[0].title, "100022: ERR_INCOMP");
    EXPECT_EQ(boxes()[0].buttons, platform::Buttons::OK);
    EXPECT_EQ(env.reader->count("Poll"), 2);
    EXPECT_EQ(octopus->CardNo(), "12345678");
    EXPECT_EQ(messages("Poll"), (std::vector<std::string>{"12345678, 5000"})) << "a wrong card is not logged";
}

TEST_F(Recovery, NoCardForElevenPassesPrintsTheNoticeOnceThenOffersCancel) {
    // A window of 20 gives 10 quiet passes, each with a miss box and a wanted-card OK box. At the
    // 11th pass the notice is printed once, TimeVer reads the device and Retry/Cancel is offered.
    // The call then ends false and logs the Cancel line under Deduct.
    misses(11);
    EXPECT_FALSE(recover());

    EXPECT_EQ(env.reader->count("Poll"), 11);
    EXPECT_EQ(env.reader->count("TxnAmt"), 11) << "the amount is shown again after every miss";
    ASSERT_EQ(printer.script.notices.size(), 1u);
    EXPECT_EQ(printer.script.notices[0],
              (test::IncompleteNotice{1250, "CH1-R0005678", "OP1", "1715004", "12345678", hostName()}));
    EXPECT_EQ(printer.script.inits, 1);
    EXPECT_EQ(env.reader->count("TimeVer"), 1) << "the device is read again for the notice";

    // 22 boxes: two per pass over 11 passes.
    ASSERT_EQ(boxes().size(), 22u);
    for (int pass = 1; pass <= 10; ++pass) {
        const auto& miss = boxes()[2 * (pass - 1)];
        EXPECT_EQ(miss.title, "100032: ERR_POLLTIME");
        EXPECT_EQ(miss.text, kMissBox);
        EXPECT_EQ(miss.buttons, platform::Buttons::OK);
        EXPECT_EQ(boxes()[2 * pass - 1].text, kWanted);
        EXPECT_EQ(boxes()[2 * pass - 1].buttons, platform::Buttons::OK) << "quiet window, pass " << pass;
    }
    EXPECT_EQ(boxes()[20].text, kMissBox);
    EXPECT_EQ(boxes()[21].text, "Present card again");
    EXPECT_EQ(boxes()[21].buttons, platform::Buttons::RetryCancel);

    const auto polls = messages("Poll");
    ASSERT_EQ(polls.size(), 11u);
    for (const auto& m : polls) EXPECT_EQ(m, "100032 Time out polling card/ no card present");
    EXPECT_EQ(messages("Deduct"),
              (std::vector<std::string>{"100022 Incomplete transaction. Please retry. (OP1 pressed Cancel)"}));
    EXPECT_EQ(octopus->ErrCode(), test::kEarlierErrCode);
}

// Past the window, printing is tried at each pass until the printer answers true. A failure at
// pass 11 is repeated at pass 12, and nothing is printed at 13. The card arrives at the fourteenth
// poll after three Retry answers.
TEST_F(Recovery, APrinterThatFailsIsAskedAgainUntilItPrintsOnce) {
    // A false or a null answer is a failure; after the pass that printed,
    // nothing more is printed.
    for (const Variant& failure : {Variant(false), Variant::null()}) {
        printer.script.notices.clear();
        printer.script.answers = {failure, Variant(true)};
        std::vector<int> printedAtPass;
        // Records how many polls had run when each print was attempted.
        printer.script.onNotice = [&] { printedAtPass.push_back(env.reader->count("Poll")); };
        env.reader->clearCalls();
        misses(13);
        acknowledgeQuietMisses(10);
        for (int pass = 11; pass <= 13; ++pass) {
            env.dialogs->queue(kOK);
            env.dialogs->queue(kRetry);
        }
        EXPECT_TRUE(recover());
        EXPECT_EQ(printedAtPass, (std::vector<int>{11, 12}));
        EXPECT_EQ(env.reader->count("Poll"), 14);
    }
}

TEST_F(Recovery, WithoutAQuietWindowAWrongCardPrintsAtOnceAndMayBeCancelled) {
    // With window 0 the first wrong card prints the notice at once and asks Retry/Cancel. Cancel
    // ends the call with the wrong card's data still in the card fields.
    queuePolls({2000}, kOtherCardData);
    env.dialogs->queue(kCancel);
    EXPECT_FALSE(recover(0));
    ASSERT_EQ(printer.script.notices.size(), 1u);
    EXPECT_EQ(printer.script.notices[0].strOctopusID, "12345678");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, kWanted);
    EXPECT_EQ(boxes()[0].buttons, platform::Buttons::RetryCancel);
    EXPECT_EQ(octopus->CardNo(), "87654321") << "the wrong card's data stay in the card fields";
}

// Only the exact text AddValue files the Cancel line under AddValue; any other action, addvalue
// included, goes under Deduct. Each original differs from the read card 12345678 by a space, tab,
// leading zero or missing digit, so no card matches.
TEST_F(Recovery, TheCancelLineNamesTheActionAndTheCardMustMatchExactly) {
    const struct {
        const char* action;
        const char* original;  // the card 12345678 is read at every pass
        const char* category;
    } cases[] = {
        {"AddValue", "12345678 ", "AddValue"},
        {"addvalue", "12345678\t", "Deduct"},
        {"Deduct", "012345678", "Deduct"},
        {"Refund", "1234567", "Deduct"},
    };
    for (const auto& c : cases) {
        // Log files are removed per case so messages sees only this case's line.
        for (const auto& entry : std::filesystem::directory_iterator(env.drive.path("DOV/Log")))
            std::filesystem::remove(entry.path());
        env.dialogs->queue(kCancel);
        EXPECT_FALSE(recover(0, c.action, c.original)) << c.original;
        EXPECT_EQ(messages(c.category),
                  (std::vector<std::string>{"100022 Incomplete transaction. Please retry. (OP1 pressed Cancel)"}))
            << c.action;
    }
}

TEST_F(Recovery, ItsArgumentsAreNormalisedAndWrittenBackAndItNeedsAuthorisation) {
    env.reader->setCard(5000, "12345678,10-20-1-0-3");  // the layout of sub-command 0
    std::vector<Variant> args{Variant(std::int16_t{7}),  Variant(std::int16_t{99}), Variant("12345678"),
                              Variant("OP1"),            Variant(std::int32_t{1}),  Variant("R1"),
                              Variant("100022"),         Variant("Deduct")};
    EXPECT_EQ(object->invoke("mtdPollTxn100022", args), Variant(true));
    // 7 becomes 0 and 99 becomes 30, written back into args and passed to the reader.
    EXPECT_EQ(args[0], Variant(std::int16_t{0}));
    EXPECT_EQ(args[1], Variant(std::int16_t{30}));
    EXPECT_EQ(env.reader->calls().back().args, (std::vector<std::int64_t>{0, 30}));

    EXPECT_TRUE(boxes().empty());

    // Authorising with a wrong phrase withdraws the earlier authorisation. The call then makes no
    // reader call, prints and logs nothing, and shows only the authorisation box.
    octopus->mtdAuthorise("wrong");
    env.reader->clearCalls();
    const std::size_t logged = apiLog().size();
    EXPECT_FALSE(recover());
    EXPECT_EQ(env.reader->calls().size(), 0u);
    EXPECT_TRUE(printer.script.notices.empty());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"You are not authorised to use the Octopus Device!"}));
    EXPECT_EQ(apiLog().size(), logged) << "nothing logged";
}

TEST_F(Recovery, ACommunicationErrorReconnectsAndTheWaitGoesOn) {
    queuePolls({100005});
    env.dialogs->queue(kOK);
    env.dialogs->queue(kOK);
    EXPECT_TRUE(recover());
    std::vector<std::string> entries;
    for (const auto& c : env.reader->calls()) entries.push_back(c.entry);
    // After 100005 the reader is reconnected and the amount is sent again. With two OK answers,
    // TxnAmt goes out twice more before the next poll finds the card.
    EXPECT_EQ(entries, (std::vector<std::string>{"Poll", "InitComm", "TxnAmt", "TimeVer", "TxnAmt", "TxnAmt", "Poll"}));
}

}  // namespace
}  // namespace zan_pos

// Deduct and add-value: every outcome of a payment, for both, on a scripted
// reader with a scripted operator.

#include <gtest/gtest.h>

#include <tuple>

#include "reader/payment_fixture.h"

namespace zan_pos {
namespace {

using platform::answer::kCancel;
using platform::answer::kOK;
using platform::answer::kRetry;
using test::kCardValue;
using test::kEarlierErrCode;

// What differs between the two payment kinds in the parameterised test.
struct Kind {
    const char* member;
    const char* entry;     // the reader entry point
    const char* category;  // of the log lines
    // Add-value shows "Transaction Complete." after it pays; deduct shows no such notice.
    bool completionNotice;
};
const Kind kDeduct{"mtdDeductTxn", "Deduct", "Deduct", false};
const Kind kAddValue{"mtdAddValueTxn", "AddValue", "AddValue", true};

// The result the tables queue for a poll that finds no card.
constexpr std::int32_t kMiss = 100032;

// A first poll that reads the card, then `misses` polls without a card.
std::vector<std::int32_t> cardThenMisses(int misses) {
    // For example, `cardThenMisses(2)` gives {kCardValue, kMiss, kMiss}.
    std::vector<std::int32_t> polls{kCardValue};
    polls.insert(polls.end(), misses, kMiss);
    return polls;
}

// One row of expectations, run for both kinds.
struct Outcome {
    const char* name;
    std::vector<std::int32_t> polls;    // poll results queued; then the card is read
    std::vector<std::int32_t> results;  // results of the library's payment calls
    std::vector<int> answers;           // the operator's answers; then the cautious one
    bool paid;
    const char* errCode;
    int attempts;           // library payment calls
    int failedLines;        // payment lines with an error code
    bool cancelLine;        // "... (OP1 pressed Cancel)"
    std::int32_t remaining; // RemainingValue afterwards
    std::int32_t oldValue;  // the journal's value before the payment
    // False makes the test first call `mtdAuthorise` with a wrong phrase, which revokes the
    // fixture's authorisation.
    bool authorised = true;
    const char* receipt = "R0005678";
};

// ReadErrorRetriedThenPaid re-reads the card at 4800, so the journal's old value is 4800.
// IncompleteRecoveryCancelled reads the card and then misses eleven times, which ends in the
// cancel line. ReceiptNumberDoesNotConvert is refused before any reader call.
const Outcome kOutcomes[] = {
    {"NotAuthorised", {}, {}, {}, false, kEarlierErrCode, 0, 0, false, -999, 0, false},
    {"FirstPollCancelled", {kMiss}, {}, {kCancel}, false, "0", 0, 0, false, -999, 0},
    {"Paid", {}, {3750}, {}, true, kEarlierErrCode, 1, 0, false, 3750, kCardValue},
    {"RefusedAndNotRetried", {}, {100048}, {}, false, "100048", 1, 1, false, kCardValue, 0},
    {"ReadErrorRetriedThenPaid", {kCardValue, 4800}, {100016, 3550}, {kRetry}, true, kEarlierErrCode, 2, 1, false,
     3550, 4800},
    {"RetryPollCancelled", {kCardValue, kMiss}, {100016}, {kRetry, kOK, kCancel}, false, "100016", 1, 1, false,
     kCardValue, 0},
    {"SerialIncompleteIsNotRecovered", {}, {100025}, {}, false, "100025", 1, 1, false, kCardValue, 0},
    {"ReaderNotConnectedEndsTheCall", {}, {100001}, {}, false, "100001", 1, 1, false, kCardValue, 0},
    {"InvalidResponseRetried", {}, {100005, 3750}, {kRetry}, true, kEarlierErrCode, 2, 1, false, 3750, kCardValue},
    {"IncompleteRecoveredThenPaid", {}, {100022, 3750}, {}, true, kEarlierErrCode, 2, 1, false, 3750, kCardValue},
    {"IncompleteRecoveryCancelled", cardThenMisses(11), {100022}, {}, false, "100022", 1, 1, true, kCardValue, 0},
    {"ReceiptNumberDoesNotConvert", {}, {}, {}, false, kEarlierErrCode, 0, 0, false, -999, 0, true, "R000ab78"},
};

class PaymentOutcome : public test::PaymentTest, public ::testing::WithParamInterface<std::tuple<Kind, Outcome>> {};

// Queues the polls, payment results and answers, calls the member by name, then checks the result,
// ErrCode, RemainingValue, attempts, log lines, journal and boxes.
TEST_P(PaymentOutcome, EndsAsTheOutcomeTableSays) {
    const auto& [kind, row] = GetParam();
    if (!row.authorised) octopus->mtdAuthorise("not the pass phrase");
    queuePolls(row.polls);
    for (const std::int32_t r : row.results) env.reader->queue(kind.entry, r);
    for (const int a : row.answers) env.dialogs->queue(a);

    // Amount first, then add-value's type 7, then the receipt, operator, clubhouse and journal
    // receipt number, in the late-bound order.
    std::vector<Variant> args{Variant(std::int32_t{1250})};
    if (std::string(kind.entry) == "AddValue") args.push_back(Variant(std::int32_t{7}));
    for (const char* text : {row.receipt, "OP1", "CH1", "CH1-R0005678"}) args.push_back(Variant(text));
    // A copy to prove `invoke` leaves the caller's arguments unchanged.
    const std::vector<Variant> passed = args;
    const Variant paid = object->invoke(kind.member, args);

    EXPECT_EQ(paid, Variant(row.paid));
    EXPECT_EQ(args, passed) << "the parameters are never written";
    EXPECT_EQ(octopus->ErrCode(), row.errCode);
    EXPECT_EQ(octopus->RemainingValue(), row.remaining);
    EXPECT_EQ(env.reader->count(kind.entry), row.attempts);

    // Sorts each logged message into the cancel line, a failure line (starting "1000"), or the
    // success line "card, amount, remaining"; anything else is a failure.
    int failed = 0, successes = 0, cancels = 0;
    for (const auto& m : messages(kind.category)) {
        if (m == "100022 Incomplete transaction. Please retry. (OP1 pressed Cancel)") ++cancels;
        else if (m.rfind("1000", 0) == 0) ++failed;
        else if (m == "12345678, 1250, " + std::to_string(row.remaining)) ++successes;
        else ADD_FAILURE() << "unexpected line " << m;
    }
    EXPECT_EQ(failed, row.failedLines);
    EXPECT_EQ(successes, row.paid ? 1 : 0);
    EXPECT_EQ(cancels, row.cancelLine ? 1 : 0);

    // Only a paid call appends a journal record, so every other row expects it empty.
    const std::string record = journal();
    if (row.paid) {
        EXPECT_NE(record.find("octopusOldRemainingValue:'" + std::to_string(row.oldValue) + "'"), std::string::npos)
            << record;
        EXPECT_NE(record.find("receiptNo:'CH1-R0005678'"), std::string::npos) << record;
    } else {
        EXPECT_EQ(record, "") << "a payment that did not go through leaves no record";
    }

    const auto texts = boxTexts();
    // The completion notice must appear once and last for a paid add-value, and never for a deduct
    // or an unpaid call.
    const auto completions = std::count(texts.begin(), texts.end(), "Transaction Complete.");
    EXPECT_EQ(completions, row.paid && kind.completionNotice ? 1 : 0);
    if (completions) {
        EXPECT_EQ(texts.back(), "Transaction Complete.") << "the notice comes last";
    }
    // An unauthorised call reaches no reader entry and shows only the access notice.
    if (!row.authorised) {
        EXPECT_EQ(env.reader->calls().size(), 0u);
        EXPECT_EQ(texts, (std::vector<std::string>{"You are not authorised to use the Octopus Device!"}));
    }
    if (std::string(row.receipt) != "R0005678") {
        EXPECT_EQ(env.reader->calls().size(), 0u) << "refused before the poll";
    }
}

// Combines both kinds with every row, 24 cases named after the entry and the row, such as
// "Deduct_Paid".
INSTANTIATE_TEST_SUITE_P(
    DeductAndAddValue, PaymentOutcome, ::testing::Combine(::testing::Values(kDeduct, kAddValue), ::testing::ValuesIn(kOutcomes)),
    [](const auto& info) { return std::string(std::get<0>(info.param).entry) + "_" + std::get<1>(info.param).name; });

using Payment = test::PaymentTest;

// A deduct polls with (1, 30) and sends a 65-byte block and the amount. It logs "card, amount,
// remaining" and appends one journal line ending in CRLF, which `mtdGetOctopusLastSuccessDeduct`
// returns.
TEST_F(Payment, ASuccessfulDeductLogsAndJournalsTheSaleInTheirExactForm) {
    env.reader->queue("Deduct", 3750);
    EXPECT_TRUE(octopus->mtdDeductTxn(1250, "R0005678", "OP1", "CH1", "CH1-R0005678", 20));
    EXPECT_EQ(messages("Deduct"), (std::vector<std::string>{"12345678, 1250, 3750"}));
    EXPECT_EQ(apiLog().back(), "17/10/2011 23:59:59\tDeduct\t12345678, 1250, 3750");
    EXPECT_EQ(journal(),
              "{payTime:'17/10/2011 23:59:59',strCardNo:'12345678',deduct:1250,receiptNo:'CH1-R0005678',"
              "clubhouseID:'CH1',octopusDeviceID:'1715004',octopusOldRemainingValue:'5000',"
              "octopusRemainingValue:'3750',octopusCardManufactureID:'MF01'}\r\n");
    EXPECT_EQ(octopus->mtdGetOctopusLastSuccessDeduct(), journal());

    const auto polls = env.reader->callsTo("Poll");
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].args, (std::vector<std::int64_t>{1, 30}));
    const auto deducts = env.reader->callsTo("Deduct");
    ASSERT_EQ(deducts.size(), 1u);
    std::vector<std::uint8_t> block(65, 0);
    // From "5678", the receipt's last four characters: bytes 0 and 1 read both pairs as hex (0x56,
    // 0x78), byte 5 repeats 0x56, and byte 6 reads "78" as decimal 78.
    block[0] = 0x56, block[1] = 0x78, block[5] = 0x56, block[6] = 78;
    EXPECT_EQ(deducts[0].block, block);
    EXPECT_EQ(deducts[0].args, (std::vector<std::int64_t>{1250}));
}

// Add-value sends a 33-byte block with the two hex pairs at bytes 1 and 2, and its type 255 as a
// separate argument.
TEST_F(Payment, AnAddValuePacksItsOwnBlockAndPassesItsTypeAsAByte) {
    env.reader->queue("AddValue", 6250);
    EXPECT_TRUE(octopus->mtdAddValueTxn(1250, 255, "X5678", "OP1", "CH1", "CH1-X5678", 20));
    const auto calls = env.reader->callsTo("AddValue");
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::uint8_t> block(33, 0);
    block[1] = 0x56, block[2] = 0x78;
    EXPECT_EQ(calls[0].block, block);
    EXPECT_EQ(calls[0].args, (std::vector<std::int64_t>{1250, 255}));
    EXPECT_EQ(messages("AddValue"), (std::vector<std::string>{"12345678, 1250, 6250"}));
    EXPECT_NE(journal().find(",deduct:1250,"), std::string::npos) << "the amount added stands in the deduct field";
}

// A read error, Retry, an incomplete result recovered, then success: all three attempts send the
// block built once from "9A37", with bytes 0x9A, 0x37 and decimal 37 at byte 6.
TEST_F(Payment, EveryAttemptOfOneCallCarriesTheSameBlock) {
    env.reader->queue("Deduct", 100016);
    env.reader->queue("Deduct", 100022);
    env.reader->queue("Deduct", 3750);
    env.dialogs->queue(kRetry);
    EXPECT_TRUE(octopus->mtdDeductTxn(1250, "9A37", "OP1", "", "", 20));
    const auto calls = env.reader->callsTo("Deduct");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].block[0], 0x9A);
    EXPECT_EQ(calls[0].block[1], 0x37);
    EXPECT_EQ(calls[0].block[6], 37);
    for (const auto& c : calls) EXPECT_EQ(c.block, calls[0].block);
    // The retry poll waits 10, the recovery polls 10 as well.
    const auto polls = env.reader->callsTo("Poll");
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_EQ(polls[1].args, (std::vector<std::int64_t>{1, 10}));
    EXPECT_EQ(polls[2].args, (std::vector<std::int64_t>{1, 10}));
}

// Lower-case or non-hex pairs, a non-numeric last pair, a one-character receipt and an empty
// receipt all fail for both kinds before any poll.
TEST_F(Payment, ReceiptNumbersThatDoNotConvertAreRefusedBeforeThePoll) {
    // Deduct: both pairs as hex digits and the last pair as a decimal number.
    for (const char* receipt : {"R000ab78", "R00056ab", "R000z578", "R00056-1", "5", ""}) {
        EXPECT_FALSE(octopus->mtdDeductTxn(1250, receipt, "OP1", "", "", 20)) << receipt;
        EXPECT_FALSE(octopus->mtdAddValueTxn(1250, 0, receipt, "OP1", "", "", 20)) << receipt;
    }
    // The last pair of a deduct must also read as a decimal number; the
    // add-value does not read it so.
    EXPECT_FALSE(octopus->mtdDeductTxn(1250, "R00056A0", "OP1", "", "", 20));
    // None of the refusals reached the reader, changed ErrCode or wrote a journal line.
    EXPECT_EQ(env.reader->calls().size(), 0u);
    EXPECT_EQ(octopus->ErrCode(), kEarlierErrCode);
    EXPECT_EQ(journal(), "");
    env.reader->queue("AddValue", 6250);
    // For add-value, "A0" converts as hex into byte 2.
    EXPECT_TRUE(octopus->mtdAddValueTxn(1250, 0, "R00056A0", "OP1", "", "", 20));
    EXPECT_EQ(env.reader->callsTo("AddValue").at(0).block[2], 0xA0);
}

// A type outside 0 to 255 fails after the one poll and before any AddValue call, with nothing
// logged or journalled.
TEST_F(Payment, AnAddValueTypeOutsideAByteFailsAfterThePoll) {
    for (const std::int32_t type : {256, -1, 100000}) {
        env.reader->clearCalls();
        EXPECT_FALSE(octopus->mtdAddValueTxn(1250, type, "R0005678", "OP1", "CH1", "CH1-R0005678", 20)) << type;
        EXPECT_EQ(env.reader->count("Poll"), 1) << type;
        EXPECT_EQ(env.reader->count("AddValue"), 0) << type;
    }
    EXPECT_EQ(octopus->ErrCode(), kEarlierErrCode);
    EXPECT_EQ(messages("AddValue"), (std::vector<std::string>{}));
    EXPECT_EQ(journal(), "");
}

// Whether the caller asks for 5, 20 or 60, an unrecovered incomplete transaction prints its one
// notice when the twelfth poll has been made.
TEST_F(Payment, TheRecoveryWindowIsTwentyWhateverTheCallerAsks) {
    for (const std::int16_t asked : {5, 20, 60}) {
        env.reader->clearCalls();
        printer.script.notices.clear();
        int pollsAtPrint = -1;
        // Records how many polls had been made when the printer notice was printed.
        printer.script.onNotice = [&] { pollsAtPrint = env.reader->count("Poll"); };
        env.reader->queue("Deduct", 100022);
        queuePolls(cardThenMisses(11));
        EXPECT_FALSE(octopus->mtdDeductTxn(1250, "R0005678", "OP1", "CH1", "CH1-R0005678", asked));
        EXPECT_EQ(printer.script.notices.size(), 1u) << asked;
        EXPECT_EQ(pollsAtPrint, 12) << "the first poll, then the eleventh pass of the recovery; asked " << asked;
        EXPECT_EQ(octopus->ErrCode(), "100022");
    }
}

TEST_F(Payment, TheRecoveryWaitsForTheCardTheInterruptedCallRanOn) {
    // A read error, Retry, another card is read, then the reader reports an
    // incomplete transaction: that other card may hold it, so the recovery
    // turns away the first card and names the other one on its notice.
    env.reader->queue("Deduct", 100016);
    env.reader->queue("Deduct", 100022);
    env.dialogs->queue(kRetry);
    // The first poll reads the card; the retry poll reads the other card (result 2000), which is
    // charged and reports the incomplete transaction. The recovery then reads the first card,
    // which it turns away, followed by ten misses.
    queuePolls({kCardValue});
    queuePolls({2000}, test::kOtherCardData);
    queuePolls({kCardValue});
    queuePolls(std::vector<std::int32_t>(10, kMiss));
    EXPECT_FALSE(octopus->mtdDeductTxn(1250, "R0005678", "OP1", "", "CH1-R0005678", 20));
    EXPECT_EQ(octopus->ErrCode(), "100022");
    // Only the original attempt and the retry on the other card reach Deduct.
    EXPECT_EQ(env.reader->count("Deduct"), 2) << "the first card is never charged in its place";
    const auto texts = boxTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Retry please (Octopus no. 87654321)"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Retry please (Octopus no. 12345678)"), texts.end());
    ASSERT_EQ(printer.script.notices.size(), 1u);
    // The printed notice names the card the interrupted call ran on.
    EXPECT_EQ(printer.script.notices[0].strOctopusID, "87654321");
}

}  // namespace
}  // namespace zan_pos

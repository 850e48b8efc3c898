// A payment the reader made stands even when its records cannot be written:
// the member answers as the reader did, and the operator is told in an OK
// box what was not written and why.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

#include "reader/payment_fixture.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using test::kCardValue;
using test::kEarlierErrCode;

constexpr std::int32_t kMiss = 100032;
constexpr const char* kUnwrittenTitle = "Record Not Written";

struct Kind {
    const char* entry;  // the reader entry point, also the log category
    bool completionNotice;
};
const Kind kDeduct{"Deduct", false};
const Kind kAddValue{"AddValue", true};

struct Breakage {
    const char* name;
    std::vector<std::int32_t> results;  // of the library's payment calls
    std::vector<std::int32_t> polls;    // after the first one, which reads the card
    bool journalIsAFolder;              // SD.log cannot be replaced, not even in place
    bool logFolderGoesAtFirstPayment;   // C:\DOV\Log vanishes while the reader works
    bool paid;
    const char* errCode;
    int notices;                                 // incomplete-transaction notices printed
    std::vector<std::string> unwrittenFiles;     // one box each, in this order
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.entry; }
void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }

std::vector<std::int32_t> misses(int n) { return std::vector<std::int32_t>(static_cast<std::size_t>(n), kMiss); }

const Breakage kBreakages[] = {
    {"JournalCannotBeReplaced", {3750}, {}, true, false, true, kEarlierErrCode, 0, {"SD.log"}},
    {"LogFolderGone", {3750}, {}, false, true, true, kEarlierErrCode, 0, {"API_20111017.log", "SD.log"}},
    // The error line of an incomplete transaction cannot be written: the
    // recovery still runs to its end.
    {"IncompleteLineUnwrittenThenRecovered", {100022, 3750}, {kCardValue}, false, true, true, kEarlierErrCode, 0,
     {"API_20111017.log", "SD.log"}},
    {"IncompleteLineUnwrittenThenCancelled", {100022}, misses(11), false, true, false, "100022", 1,
     {"API_20111017.log"}},
};

class UnwrittenRecords : public test::PaymentTest,
                         public ::testing::WithParamInterface<std::tuple<Kind, Breakage>> {};

TEST_P(UnwrittenRecords, NeverTurnWhatTheReaderDidIntoAnotherAnswer) {
    const auto& [kind, row] = GetParam();
    if (row.journalIsAFolder) fs::create_directories(env.drive.path("DOV/Log/SD.log/inside"));
    for (const std::int32_t r : row.results) env.reader->queue(kind.entry, r);
    queuePolls({kCardValue});
    queuePolls(row.polls);
    bool gone = false;
    env.reader->onCall = [&, entry = std::string(kind.entry)](const test::ScriptedReader::Call& call) {
        if (row.logFolderGoesAtFirstPayment && !gone && call.entry == entry) {
            fs::remove_all(env.drive.path("DOV/Log"));
            gone = true;
        }
    };

    const bool paid = std::string(kind.entry) == "Deduct"
                          ? octopus->mtdDeductTxn(1250, "R0005678", "OP1", "CH1", "CH1-R0005678", 20)
                          : octopus->mtdAddValueTxn(1250, 7, "R0005678", "OP1", "CH1", "CH1-R0005678", 20);

    EXPECT_EQ(paid, row.paid);
    EXPECT_EQ(octopus->ErrCode(), row.errCode);
    if (row.paid) {
        EXPECT_EQ(octopus->RemainingValue(), row.results.back());
    }
    EXPECT_EQ(env.reader->count(kind.entry), static_cast<int>(row.results.size()));
    EXPECT_EQ(printer.script.notices.size(), static_cast<std::size_t>(row.notices));

    std::vector<std::string> told;
    for (const auto& box : boxes()) {
        if (box.title != kUnwrittenTitle) continue;
        EXPECT_EQ(box.buttons, platform::Buttons::OK) << box.text;
        const std::string& file = row.unwrittenFiles.at(std::min(told.size(), row.unwrittenFiles.size() - 1));
        EXPECT_NE(box.text.find(file), std::string::npos) << "names what was not written: " << box.text;
        const char* why = row.journalIsAFolder ? "Is a directory" : "No such file or directory";
        EXPECT_NE(box.text.find(why), std::string::npos) << "and why: " << box.text;
        told.push_back(box.text);
    }
    EXPECT_EQ(told.size(), row.unwrittenFiles.size()) << "one box for each record not written";

    const auto texts = boxTexts();
    if (row.paid && kind.completionNotice) {
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "Transaction Complete.") << "the notice still comes, last";
    }
    if (std::find(row.results.begin(), row.results.end(), 100022) != row.results.end()) {
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "Octopus error\r\nTransaction cannot be completed\r\nbut money may have been deducted\r\n"
                            "Please present Octopus again"),
                  texts.end())
            << "the incomplete-transaction box is still shown";
    }
    if (row.journalIsAFolder) {
        EXPECT_EQ(messages(kind.entry), (std::vector<std::string>{"12345678, 1250, 3750"}))
            << "the log line that could be written is there";
    }
}

INSTANTIATE_TEST_SUITE_P(
    DeductAndAddValue, UnwrittenRecords,
    ::testing::Combine(::testing::Values(kDeduct, kAddValue), ::testing::ValuesIn(kBreakages)),
    [](const auto& info) { return std::string(std::get<0>(info.param).entry) + "_" + std::get<1>(info.param).name; });

}  // namespace
}  // namespace zan_pos

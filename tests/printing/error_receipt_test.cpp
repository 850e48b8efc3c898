// The error receipt and the incomplete-transaction notice.

#include <gtest/gtest.h>

#include "central/mdl_central.h"
#include "printing/receipt_fixture.h"

namespace zan_pos::test {
namespace {

using namespace examples;

// One receiptDetail entry becomes the tab-separated row "Operator, Chinese name, ：, amy", followed
// by two blank rows.
const std::string kDetail = R"({"receiptDetail":[{"EngName":"Operator", "ChiName":"工作人員", "Value":"amy"}]})";

TEST_F(RecordedPrinting, ErrorReceiptOneCopyUnlessDoublePrint) {
    const Rows detail = {"Operator\t工作人員\t：\tamy", "", ""};
    ASSERT_TRUE(call("mtdPrintErrReceipt", {kHeader, kDetail, "100019", "Card blocked", "87654321", "2266 2222"}));
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0], errorReceipt("Error Receipt", "錯誤信息收據", detail, "Card blocked"));

    // The seventh argument, true, asks for double printing. It adds an official copy and a copies
    // document, and printed() still holds the first call's receipt, so the total is three.
    ASSERT_TRUE(call("mtdPrintErrReceipt",
                     {kHeader, kDetail, "100019", "Card blocked", "87654321", "2266 2222", Variant(true)}));
    const auto docs = printed();
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[1], errorReceipt("Official Error Receipt", "正式錯誤信息收據", detail, "Card blocked"));
    EXPECT_EQ(docs[2], errorReceipt("Error Receipt Copies", "錯誤信息收據副本", detail, "Card blocked"));
    EXPECT_TRUE(printSuccess());
}

TEST_F(RecordedPrinting, ErrorReceiptTakesTheDescriptionFromTheResultCodesWhenNoneIsGiven) {
    // An empty description takes the text for code 100022, and an empty detail prints no rows.
    ASSERT_TRUE(call("mtdPrintErrReceipt", {kHeader, "", "100022", "", "87654321", "2266 2222"}));
    const Rows doc = printed().at(0);
    // No detail rows and no blank line: the code follows the rule.
    ASSERT_GE(doc.size(), 9u);
    EXPECT_EQ(doc[6], kRule);
    EXPECT_EQ(doc[7], "Error Code: 100022");
    EXPECT_EQ(doc[8], "Incomplete transaction. Please retry.");
}

TEST_F(RecordedPrinting, ErrorReceiptReprintAndFailures) {
    // A header entry with Value "Reprint" adds " (Reprint)" to the English title and "(重印)" to the
    // Chinese title.
    ASSERT_TRUE(call("mtdPrintErrReceipt",
                     {R"({"headerDetail":[{"EngName":"Sunrise Club", "ChiName":"旭日會所", "Value":"Reprint"}]})", "",
                      "1", "x", "2", "3"}));
    EXPECT_EQ(printed().at(0)[1], "Error Receipt (Reprint)");
    EXPECT_EQ(printed().at(0)[3], "錯誤信息收據(重印)");

    // The count is taken after the reprint, so both failing calls below must add no document.
    const std::size_t before = spooler->documents.size();
    // Two header entries are refused and nothing is printed.
    EXPECT_FALSE(call("mtdPrintErrReceipt",
                      {R"({"headerDetail":[{"EngName":"a", "ChiName":"b", "Value":""},{"EngName":"c", "ChiName":"d", "Value":""}]})",
                       "", "1", "x", "2", "3"}));
    EXPECT_FALSE(printSuccess());
    // A detail JSON without receiptDetail, when double printing is requested, fails with "Wrong
    // Printer Type".
    EXPECT_FALSE(call("mtdPrintErrReceipt", {kHeader, R"({"details":[]})", "1", "x", "2", "3", Variant(true)}));
    EXPECT_EQ(printErrDesc(), "Wrong Printer Type");
    EXPECT_EQ(spooler->documents.size(), before);
}

// amount is in cents and device is a decimal text; the notice shows the amount in dollars and the
// device in upper-case hex.
struct NoticeCase {
    std::int32_t amount;
    const char* device;
    const char* amountText;
    const char* deviceText;
};

class IncompleteNotice : public RecordedPrinting, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(IncompleteNotice, PrintsOneCopyWithAmountInDollarsAndDeviceInHex) {
    const NoticeCase& c = GetParam();
    ASSERT_TRUE(call("mtdPrint100022ErrReceipt", {Variant(c.amount), "R-0009", "amy", c.device, "87654321", "POS-3"}));
    EXPECT_TRUE(printSuccess());
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0], notice(c.deviceText, c.amountText));
}

// 125 gives $12.50 and 255 gives FF. 5 gives $0.50 and 4096 gives 1000. -125 gives $-12.50, sign
// kept, and 3054 gives BEE.
INSTANTIATE_TEST_SUITE_P(Amounts, IncompleteNotice,
                         ::testing::Values(NoticeCase{125, "255", "$12.50", "FF"}, NoticeCase{0, "0", "$0.00", "0"},
                                           NoticeCase{5, "4096", "$0.50", "1000"},
                                           NoticeCase{-125, "3054", "$-12.50", "BEE"}));

TEST_F(RecordedPrinting, NoticeFontsAndTheFontLeftBehind) {
    ASSERT_TRUE(call("mtdPrint100022ErrReceipt", {Variant(std::int32_t{10}), "R", "U", "1", "C", "S"}));
    // Only the first run is checked by index: the 12-point bold title. Other runs are found by
    // their text.
    const auto& runs = spooler->documents.at(0).document.runs;
    EXPECT_EQ(runs[0].fontSize, 12);
    EXPECT_TRUE(runs[0].bold);
    // Returns 0 when no run has that exact text, which fails the size checks below.
    auto sizeOf = [&](const std::string& text) {
        for (const auto& r : runs)
            if (r.text == text) return r.fontSize;
        return 0.0;
    };
    EXPECT_EQ(sizeOf("扣除。"), 10);
    EXPECT_EQ(sizeOf("2266 2222"), 8);
    EXPECT_EQ(sizeOf("from your Octopus."), 10);
    EXPECT_EQ(sizeOf("was deducted."), 8);
    EXPECT_EQ(sizeOf("***************END***************"), 8);
    // Line heights follow the font: the 12-point title line is taller than a body line.
    EXPECT_GT(runs[1].yTwips - runs[0].yTwips, runs[2].yTwips - runs[1].yTwips);

    // A test print after the notice must be 8-point and not bold throughout, so the notice's
    // 12-point bold title does not carry over.
    ASSERT_TRUE(call("mtdTestPrinter", {}));
    for (const auto& r : spooler->documents.back().document.runs) {
        EXPECT_EQ(r.fontSize, 8);
        EXPECT_FALSE(r.bold);
    }
}

TEST_F(RecordedPrinting, NoticeWithADeviceThatIsNotANumberPrintsNothing) {
    // The device must be a whole decimal text. Trailing letters ("12z") or an empty text fail
    // before anything is printed.
    for (const char* device : {"abc", "12z", ""}) {
        EXPECT_FALSE(call("mtdPrint100022ErrReceipt", {Variant(std::int32_t{125}), "R", "U", device, "C", "S"}))
            << device;
        EXPECT_FALSE(printSuccess());
    }
    EXPECT_TRUE(spooler->documents.empty());
}

}  // namespace
}  // namespace zan_pos::test

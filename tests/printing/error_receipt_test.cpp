// The error receipt and the incomplete-transaction notice.

#include <gtest/gtest.h>

#include "frame/mdl_central.h"
#include "printing/receipt_fixture.h"

namespace zan_pos::test {
namespace {

using Rows = std::vector<std::string>;

const std::string kHeader = R"({"headerDetail":[{"EngName":"Sunrise Club", "ChiName":"旭日會所", "Value":""}]})";
const std::string kDetail = R"({"receiptDetail":[{"EngName":"Operator", "ChiName":"工作人員", "Value":"amy"}]})";

Rows errorReceipt(const std::string& eng, const std::string& chi, const Rows& detail, const std::string& desc) {
    Rows rows = {"Sunrise Club", eng, "旭日會所", chi, "", "", kRule};
    rows.insert(rows.end(), detail.begin(), detail.end());
    for (const std::string& r : {std::string("Error Code: 100019"), desc, std::string("Octopus CardID: 87654321"),
                                 kRule, std::string("Please contact Octopus Customer Hotline"),
                                 std::string("2266 2222"), std::string("請聯絡八達通客戶服務熱線:"),
                                 std::string("2266 2222"), std::string("End of Receipt")})
        rows.push_back(r);
    return rows;
}

TEST_F(RecordedPrinting, ErrorReceiptOneCopyUnlessDoublePrint) {
    const Rows detail = {"Operator\t工作人員\t：\tamy", "", ""};
    ASSERT_TRUE(call("mtdPrintErrReceipt", {kHeader, kDetail, "100019", "Card blocked", "87654321", "2266 2222"}));
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0], errorReceipt("Error Receipt", "錯誤信息收據", detail, "Card blocked"));

    ASSERT_TRUE(call("mtdPrintErrReceipt",
                     {kHeader, kDetail, "100019", "Card blocked", "87654321", "2266 2222", Variant(true)}));
    const auto docs = printed();
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[1], errorReceipt("Official Error Receipt", "正式錯誤信息收據", detail, "Card blocked"));
    EXPECT_EQ(docs[2], errorReceipt("Error Receipt Copies", "錯誤信息收據副本", detail, "Card blocked"));
    EXPECT_TRUE(printSuccess());
}

TEST_F(RecordedPrinting, ErrorReceiptTakesTheDescriptionFromTheResultCodesWhenNoneIsGiven) {
    ASSERT_TRUE(call("mtdPrintErrReceipt", {kHeader, "", "100022", "", "87654321", "2266 2222"}));
    const Rows doc = printed().at(0);
    // No detail rows and no blank line: the code follows the rule.
    ASSERT_GE(doc.size(), 9u);
    EXPECT_EQ(doc[6], kRule);
    EXPECT_EQ(doc[7], "Error Code: 100022");
    EXPECT_FALSE(mtdGetErrDesc("100022").empty());
    EXPECT_EQ(doc[8], mtdGetErrDesc("100022"));
}

TEST_F(RecordedPrinting, ErrorReceiptReprintAndFailures) {
    ASSERT_TRUE(call("mtdPrintErrReceipt",
                     {R"({"headerDetail":[{"EngName":"Sunrise Club", "ChiName":"旭日會所", "Value":"Reprint"}]})", "",
                      "1", "x", "2", "3"}));
    EXPECT_EQ(printed().at(0)[1], "Error Receipt (Reprint)");
    EXPECT_EQ(printed().at(0)[3], "錯誤信息收據(重印)");

    const std::size_t before = spooler->documents.size();
    EXPECT_FALSE(call("mtdPrintErrReceipt",
                      {R"({"headerDetail":[{"EngName":"a", "ChiName":"b", "Value":""},{"EngName":"c", "ChiName":"d", "Value":""}]})",
                       "", "1", "x", "2", "3"}));
    EXPECT_FALSE(printSuccess());
    EXPECT_FALSE(call("mtdPrintErrReceipt", {kHeader, R"({"details":[]})", "1", "x", "2", "3", Variant(true)}));
    EXPECT_EQ(printErrDesc(), "Wrong Printer Type");
    EXPECT_EQ(spooler->documents.size(), before);
}

Rows notice(const std::string& device, const std::string& amount) {
    return {"IMPORTANT 注意", "", "",
            "八達通卡號碼 Octopus no:\t\t87654321", "收費器 Device no:\t\t" + device,
            "工作站 WorkStation:\t\tPOS-3",
            "工作人員 Cashier:\t\tamy", "交易編號 Transaction ID:\t\tR-0009", "金額 amount:\t\t" + amount, "", "",
            "交易不成功，但金額可能已從卡內", "扣除。", "請再次拍卡。待交易完成後，收據", "會自動列印。", "", "",
            "如再次拍卡後交易仍然未能完成:", "1)請操作員檢查最後四次交易記錄", "及檢查有關金額有否從卡內扣除",
            "2)客戶如有任何查詢，請保留此存", "根致電八達通顧客服務熱線 ", "2266 2222", "", "",
            "Transaction cannot be completed ", "but money may have been deducted ", "from your Octopus.",
            "Please present your Octopus again. ", "A receipt will be printed when the ",
            "transaction is completed.", "", "",
            "If the transaction cannot be completed:", "1)Ask the cashier to check your Octopus's ",
            "last four transactions and check if money ", "was deducted.",
            "2) For any enquiries, please keep this ", "printout and call the Octopus Customer ",
            "Hotline on 2266 2222", "", "", "***************END***************"};
}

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

INSTANTIATE_TEST_SUITE_P(Amounts, IncompleteNotice,
                         ::testing::Values(NoticeCase{125, "255", "$12.50", "FF"}, NoticeCase{0, "0", "$0.00", "0"},
                                           NoticeCase{5, "4096", "$0.50", "1000"},
                                           NoticeCase{-125, "3054", "$-12.50", "BEE"}));

TEST_F(RecordedPrinting, NoticeFontsAndTheFontLeftBehind) {
    ASSERT_TRUE(call("mtdPrint100022ErrReceipt", {Variant(std::int32_t{10}), "R", "U", "1", "C", "S"}));
    const auto& runs = spooler->documents.at(0).document.runs;
    EXPECT_EQ(runs[0].fontSize, 12);
    EXPECT_TRUE(runs[0].bold);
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

    ASSERT_TRUE(call("mtdTestPrinter", {}));
    for (const auto& r : spooler->documents.back().document.runs) {
        EXPECT_EQ(r.fontSize, 8);
        EXPECT_FALSE(r.bold);
    }
}

TEST_F(RecordedPrinting, NoticeWithADeviceThatIsNotANumberPrintsNothing) {
    for (const char* device : {"abc", "12z", ""}) {
        EXPECT_FALSE(call("mtdPrint100022ErrReceipt", {Variant(std::int32_t{125}), "R", "U", device, "C", "S"}))
            << device;
        EXPECT_FALSE(printSuccess());
    }
    EXPECT_TRUE(spooler->documents.empty());
}

}  // namespace
}  // namespace zan_pos::test

// What the sale receipts print, read back from the recorded documents.

#include <gtest/gtest.h>

#include "printing/receipt_examples.h"
#include "printing/receipt_fixture.h"

namespace zan_pos::test {
namespace {

using namespace examples;
using Rows = std::vector<std::string>;

// RecordedPrinting builds a fresh spooler and printer for each instance, so every ReceiptCase
// starts with an empty spooler and the printer's initial properties.
class ReceiptContent : public RecordedPrinting, public ::testing::WithParamInterface<ReceiptCase> {};

TEST_P(ReceiptContent, PrintsEachCopyAsItsOwnDocument) {
    // The sections become Variant arguments in order: header, receipt, charge, unit, payment.
    std::vector<Variant> args(GetParam().sections.begin(), GetParam().sections.end());
    EXPECT_TRUE(call("mtdPrintReceipt", args));
    EXPECT_TRUE(printSuccess());
    EXPECT_EQ(printed(), GetParam().documents);
    // Every recorded document, official and copy alike, must be addressed to the printer named
    // Recorder.
    for (const auto& d : spooler->documents) EXPECT_EQ(d.printer, "Recorder");
}

// The name lambda uses the case's own name, so an instance reads as
// Receipts/ReceiptContent.Reprint.
INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptContent, ::testing::ValuesIn(kReceipts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordedPrinting, CardLogClearsTheFooterAndReprintStaysForLaterReceipts) {
    EXPECT_TRUE(printer->getProperty("Footer").toBool());
    // A CheckOctopus header prints the card log and turns Footer off, and Footer stays off for the
    // calls after it.
    ASSERT_TRUE(call("mtdPrintReceipt", {headerWith("CheckOctopus")}));
    EXPECT_FALSE(printer->getProperty("Footer").toBool());

    ASSERT_TRUE(call("mtdPrintReceipt", {headerWith("Reprint")}));
    ASSERT_TRUE(call("mtdPrintReceipt", {kHeader}));
    const auto docs = printed();
    // Five documents: one card log, then the official and copy for the Reprint header, then the
    // official and copy for the plain header.
    ASSERT_EQ(docs.size(), 5u);
    // The plain header after a reprint is still marked, and without the footer.
    EXPECT_EQ(docs[3], titles("Official Receipt (Reprint)", "正式收據(重印)"));
    EXPECT_EQ(docs[4], titles("Receipt Copies (Reprint)", "收據副本(重印)"));

    // Only clearing Reprint and setting Footer again brings back the ordinary titles and the
    // footer, which show up as the sixth document, index 5.
    printer->setProperty("Reprint", Variant(false));
    printer->setProperty("Footer", Variant(true));
    ASSERT_TRUE(call("mtdPrintReceipt", {kHeader}));
    EXPECT_EQ(printed()[5], concat({titles("Official Receipt", "正式收據"), kFooter}));
}

TEST_F(RecordedPrinting, TestReceiptIsTheFixedTestingText) {
    EXPECT_TRUE(call("mtdTestPrinter", {}));
    const auto docs = printed();
    ASSERT_EQ(docs.size(), 2u);
    // The test receipt prints this fixed text whatever state the printer is in, and its copy is
    // titled Receipt Copies in its second row.
    EXPECT_EQ(docs[0], (Rows{"Testing", "Official Receipt", "測試列印", "正式收據", "", "", kRule,
                             "Receipt Time\t收據時間\t：\t99.9.99 99:99:99 PM", "WorkStation\t工作站\t：\tTesting Club",
                             "Operator\t工作人員\t：\ttessaly_test_opr1", "Transaction ID\t交易編號\t：\t999999",
                             "Device ID\t收費器\t：\t9999999", "", "", kRule, kThanks, "End of Receipt"}));
    EXPECT_EQ(docs[1][1], "Receipt Copies");
}

TEST_F(RecordedPrinting, RowCellsStandAtTheirColumnsOnOneLine) {
    const std::string detail =
        R"({"receiptDetail":[{"EngName":"A\tB", "ChiName":"乙", "Value":"V"}, {"EngName":"N", "ChiName":"", "Value":""}]})";
    const std::string payment = R"({"paymentDetail":[{"EngName":"P", "ChiName":"丙", "Value":"W"}]})";
    ASSERT_TRUE(call("mtdPrintReceipt", {kHeader, detail, "", "", payment}));
    const auto& runs = spooler->documents.at(0).document.runs;
    // rowAt returns the index of the first run whose text equals the given cell, so the runs after
    // it are that row's other cells; on a miss it records a failure and returns runs.size().
    auto rowAt = [&](const std::string& first) {
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (runs[i].text == first) return i;
        ADD_FAILURE() << first << " not printed";
        return runs.size();
    };
    // A TAB inside a value makes a fifth cell; it has no column and stays at the left edge.
    const std::size_t a = rowAt("A");
    const double expectedA[] = {0, 1080, 1800, 2160, 0};  // 0, 0.75, 1.25, 1.5 inch
    const char* textA[] = {"A", "B", "乙", "：", "V"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(runs[a + k].text, textA[k]);
        EXPECT_EQ(runs[a + k].xTwips, expectedA[k]) << k;
        // Every cell shares the first cell's yTwips, so the whole row sits on one line.
        EXPECT_EQ(runs[a + k].yTwips, runs[a].yTwips) << k;
    }
    const std::size_t n = rowAt("N");
    // N has an empty Chinese name and an empty value, yet it still gets its own line below A's, a
    // larger y lying further down.
    EXPECT_GT(runs[n].yTwips, runs[a].yTwips);
    const std::size_t p = rowAt("P");
    // The payment section places its columns further right than the receipt detail does: 1440,
    // 2520 and 2736 twips, against 1080, 1800 and 2160.
    const double expectedB[] = {0, 1440, 2520, 2736};  // 0, 1.0, 1.75, 1.9 inch
    for (int k = 0; k < 4; ++k) EXPECT_EQ(runs[p + k].xTwips, expectedB[k]) << k;
    for (const auto& r : runs) {
        // Every run, titles and footer included, is Arial at 8 points.
        EXPECT_EQ(r.fontName, "Arial");
        EXPECT_EQ(r.fontSize, 8);
    }
}

// errDesc is the PrintErrDesc expected after the call, left empty where the printer reports no
// description.
struct FailureCase {
    const char* name;
    std::vector<std::string> sections;
    std::string errDesc;
};

// A misnamed section member gives "Wrong Printer Type". A header with two records, a header
// without its headerDetail member, or text that is not JSON in any section leaves the description
// empty.
const FailureCase kFailures[] = {
    {"SectionMemberMisnamed",
     {kHeader, R"({"receiptDetails":[{"EngName":"a", "ChiName":"b", "Value":"c"}]})"},
     "Wrong Printer Type"},
    {"ChargeSectionMisnamed", {kHeader, "", R"({"charge":[]})"}, "Wrong Printer Type"},
    {"HeaderWithTwoRecords",
     {R"({"headerDetail":[{"EngName":"a", "ChiName":"b", "Value":""}, {"EngName":"c", "ChiName":"d", "Value":""}]})"},
     ""},
    {"HeaderWithoutItsMember", {R"({"header":[{"EngName":"a", "ChiName":"b", "Value":""}]})"}, ""},
    {"HeaderNotJson", {"this is not JSON"}, ""},
    {"SectionNotJson", {kHeader, "", "", "<unit>not json</unit>"}, ""},
};

class ReceiptFailure : public RecordedPrinting, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReceiptFailure, PrintsNothingAndAnswersFalse) {
    std::vector<Variant> args(GetParam().sections.begin(), GetParam().sections.end());
    EXPECT_FALSE(call("mtdPrintReceipt", args));
    EXPECT_FALSE(printSuccess());
    EXPECT_EQ(printErrDesc(), GetParam().errDesc);
    // An empty spooler means a rejected receipt prints no partial copy, not even the official one.
    EXPECT_TRUE(spooler->documents.empty());
}

INSTANTIATE_TEST_SUITE_P(BadInput, ReceiptFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordedPrinting, PrinterFailureIsFalseWithTheReason) {
    // With no default printer the test print has no destination, so it answers false with "No
    // printer".
    spooler->defaultPrinter.clear();
    EXPECT_FALSE(call("mtdTestPrinter", {}));
    EXPECT_FALSE(printSuccess());
    EXPECT_EQ(printErrDesc(), "No printer");

    // Restoring the default on the same printer object lets the next call print both test
    // documents, so the earlier failure blocks nothing after it.
    spooler->defaultPrinter = "Recorder";
    EXPECT_TRUE(call("mtdTestPrinter", {}));
    EXPECT_TRUE(printSuccess());
    EXPECT_EQ(spooler->documents.size(), 2u);
}

}  // namespace
}  // namespace zan_pos::test

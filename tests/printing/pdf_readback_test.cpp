// Receipts printed to a folder printer as real PDFs and read back with the
// poppler tools: the text in order, Chinese included, every font embedded.

#include <gtest/gtest.h>

#include "frame/registry.h"
#include "printing/printing_support.h"
#include "printing/receipt_examples.h"
#include "support/test_environment.h"

namespace zan_pos::test {
namespace {

using namespace examples;

// What pdftotext -layout gives for rows: cells apart, blanks squeezed, blank lines gone.
std::vector<std::string> asPdfLines(const Rows& rows) {
    // Rebuilds each expected row the way pdfLines reads it back, so both sides of the comparison
    // are normalised alike; for example "Total:\t\t$5  " becomes "Total: $5".
    std::vector<std::string> lines;
    for (const std::string& row : rows) {
        std::string out;
        for (char c : row) {
            // A tab, which separates cells, is treated as a blank, so the gap between two cells
            // shrinks to one space like any run of spaces.
            const char s = c == '\t' ? ' ' : c;
            // Skipping a blank while out is empty drops leading blanks; skipping it after another
            // blank collapses each run to a single space.
            if (s == ' ' && (out.empty() || out.back() == ' ')) continue;
            out.push_back(s);
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        // Rows that are empty after squeezing are left out, because pdfLines drops empty lines too
        // and the counts must agree.
        if (!out.empty()) lines.push_back(out);
    }
    return lines;
}

// Each test gets its own environment and an empty temporary folder that is set as the printer
// name, so every printed document lands in it as a file.
class PdfReadback : public ::testing::Test {
protected:
    TestEnvironment env;
    TempFolder out;
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");

    void SetUp() override {
        env.drive.writeSettings("[PRINTER]\nName=" + out.path().string() + "\n");
        printer->invoke("IfInitPrinter");
    }

    // Pairs the i-th file, in sorted path order, with the i-th expected document; the count is
    // asserted first so a missing file stops before any index goes out of range.
    void expectDocuments(const std::vector<Rows>& documents) {
        const auto files = out.files();
        ASSERT_EQ(files.size(), documents.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].extension(), ".pdf");
            EXPECT_EQ(pdfLines(files[i]), asPdfLines(documents[i])) << files[i];
            expectEmbeddedFaces(files[i]);
        }
    }

    // Text that found no glyph would be missing from the text read back; the
    // faces must also all travel inside the file.
    static void expectEmbeddedFaces(const std::filesystem::path& pdf) {
        // An empty font list fails at once, since the loop below would otherwise prove nothing.
        const auto fonts = pdfFonts(pdf);
        ASSERT_FALSE(fonts.empty());
        bool latin = false;
        for (const PdfFont& f : fonts) {
            EXPECT_TRUE(f.embedded) << f.name;
            // A substring match, so a font name carrying a prefix before LiberationSans still
            // counts.
            latin = latin || f.name.find("LiberationSans") != std::string::npos;
        }
        EXPECT_TRUE(latin) << "Arial did not resolve to its metric twin";
    }
};

TEST_F(PdfReadback, ExampleReceipts) {
    for (const ReceiptCase& example : kReceipts) {
        SCOPED_TRACE(example.name);
        // The folder is emptied before each example, so the files checked belong to that example
        // alone.
        for (const auto& f : out.files()) std::filesystem::remove(f);
        // Each section of the example becomes one Variant argument, in order.
        std::vector<Variant> args(example.sections.begin(), example.sections.end());
        ASSERT_TRUE(printer->invoke("mtdPrintReceipt", args).toBool());
        expectDocuments(example.documents);
        // The printer object is initialised again before the next example, as SetUp did before the
        // first.
        printer->invoke("IfInitPrinter");
    }
}

TEST_F(PdfReadback, ErrorReceiptsAndTheIncompleteTransactionNotice) {
    // One error receipt call is expected to produce two documents, the official one and the
    // copies, followed by the notice from the second call: three files in all.
    ASSERT_TRUE(printer
                    ->invoke("mtdPrintErrReceipt",
                             {kHeader, "", "100019", "Card blocked", "87654321", "2266 2222", Variant(true)})
                    .toBool());
    ASSERT_TRUE(printer->invoke("mtdPrint100022ErrReceipt",
                                {Variant(std::int32_t{125}), "R-0009", "amy", "255", "87654321", "POS-3"})
                    .toBool());
    // The amount 125 passed above is expected to read back as "$12.50", so it is given in cents.
    expectDocuments({errorReceipt("Official Error Receipt", "正式錯誤信息收據", {}, "Card blocked"),
                     errorReceipt("Error Receipt Copies", "錯誤信息收據副本", {}, "Card blocked"),
                     notice("FF", "$12.50")});
}

TEST_F(PdfReadback, FailedReceiptsLeaveNoFile) {
    // One call has empty receipt details and the other is not JSON at all; both must fail.
    EXPECT_FALSE(printer->invoke("mtdPrintReceipt", {kHeader, R"({"receiptDetails":[]})"}).toBool());
    EXPECT_FALSE(printer->invoke("mtdPrintReceipt", {"{not json"}).toBool());
    EXPECT_TRUE(out.files().empty());
    // Hidden temporaries included: nothing half-written stays behind.
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST_F(PdfReadback, PageIsThePaperWidthAndGrowsWithTheContent) {
    // The settings are rewritten after SetUp, and the prints below are expected to use the 58 mm
    // width.
    env.drive.writeSettings("[PRINTER]\nName=" + out.path().string() + "\nPaperWidth=58\n");
    ASSERT_TRUE(printer->invoke("mtdPrintReceipt", {kHeader}).toBool());
    ASSERT_TRUE(printer->invoke("mtdPrint100022ErrReceipt", {Variant(std::int32_t{1}), "R", "U", "1", "C", "S"})
                    .toBool());
    const auto files = out.files();
    // Three files are expected, and the notice is taken to sort last.
    ASSERT_EQ(files.size(), 3u);
    auto pageSize = [](const std::filesystem::path& pdf) {
        // pdfinfo prints a line such as "Page size: 164.4 x 300 pts"; sscanf reads the two numbers
        // in points.
        const std::string info = runTool({"pdfinfo", pdf.string()}).out;
        double w = 0, h = 0;
        const auto at = info.find("Page size:");
        EXPECT_NE(at, std::string::npos);
        std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h);
        return std::pair{w, h};
    };
    const auto [receiptWidth, receiptHeight] = pageSize(files[0]);
    const auto [noticeWidth, noticeHeight] = pageSize(files[2]);
    // 58 mm is 58 / 25.4 × 72 ≈ 164.4 points.
    EXPECT_NEAR(receiptWidth, 58 / 25.4 * 72, 0.5);
    EXPECT_NEAR(noticeWidth, 58 / 25.4 * 72, 0.5);
    // The notice has four times the lines of a bare receipt.
    EXPECT_GT(noticeHeight, 3 * receiptHeight);
}

}  // namespace
}  // namespace zan_pos::test

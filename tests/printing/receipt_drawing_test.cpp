// How the drawn receipt comes out on paper: one line per print line, glyphs
// at their exact advances, and a print that fails when the fonts cannot draw
// a character instead of printing boxes.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/print/document_renderer.h"
#include "platform/print/glyph_check.h"
#include "platform/print/spooler.h"
#include "printing/escpos_decoder.h"
#include "printing/printing_support.h"
#include "support/run_zanpos.h"
#include "support/temp_drive.h"

namespace zan_pos::test {
namespace {

constexpr int kDpi = 203;
const platform::PageSetup kPage{80, 72};

platform::PrintDocument oneLine(const std::string& text, const std::string& font = "Arial") {
    platform::PrintDocument d;
    d.runs.push_back(platform::TextRun{0, 0, font, 8, false, text});
    d.bottomTwips = 200;
    return d;
}

Bitmap toBitmap(const platform::Raster& r) {
    Bitmap b;
    b.width = r.width;
    b.height = r.height;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) b.black.push_back(r.black(x, y));
    return b;
}

// A line break inside a field would draw the rest of the text over the next
// line: each print line stays one line, the break a blank.
TEST(ReceiptDrawing, LineBreakInsideATextNeverOverprints) {
    TempFolder folder;
    const auto expected = platform::renderRaster(oneLine("Alpha Beta"), kPage, kDpi);
    for (const char* brk : {"\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(brk)));
        const auto doc = oneLine(std::string("Alpha") + brk + "Beta");
        EXPECT_EQ(platform::renderRaster(doc, kPage, kDpi).bits, expected.bits);
        const auto pdf = folder.path() / "line.pdf";
        std::ofstream(pdf, std::ios::binary) << platform::renderPdf(doc, kPage);
        EXPECT_EQ(pdfLines(pdf), std::vector<std::string>{"Alpha Beta"});
    }
}

// A rule of 40 "=" in Arial 8 pt is 40 advances of 0.584 em: 186.9 pt, on
// paper and in the PDF alike (glyph positions rounded to whole points made
// it 199 pt).
TEST(ReceiptDrawing, GlyphsKeepTheirExactAdvances) {
    const auto doc = oneLine(std::string(40, '='));
    const Bitmap raster = toBitmap(platform::renderRaster(doc, kPage, kDpi));
    const double rasterPoints = (raster.lastInkedColumn() - raster.firstInkedColumn() + 1) * 72.0 / kDpi;
    EXPECT_NEAR(rasterPoints, 186.5, 1.5);

    TempFolder folder;
    const auto pdf = folder.path() / "rule.pdf";
    std::ofstream(pdf, std::ios::binary) << platform::renderPdf(doc, kPage);
    const Bitmap page = renderPdfPage(pdf, 600);
    const double pdfPoints = (page.lastInkedColumn() - page.firstInkedColumn() + 1) * 72.0 / 600;
    EXPECT_NEAR(pdfPoints, 186.5, 1.5);
}

TEST(ReceiptDrawing, CharacterNoFontHasFailsTheRenderingNamingIt) {
    for (auto render : {+[](const platform::PrintDocument& d) { (void)platform::renderPdf(d, kPage); },
                        +[](const platform::PrintDocument& d) { (void)platform::renderRaster(d, kPage, kDpi); }}) {
        try {
            render(oneLine("Fee \uE000\uE001 paid"));
            ADD_FAILURE() << "rendered";
        } catch (const platform::PrintError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("U+E000"), std::string::npos) << text;
            EXPECT_NE(text.find("U+E001"), std::string::npos) << text;
            EXPECT_EQ(text.find("U+0020"), std::string::npos) << text;
        }
    }
    // The same finding, before anything is printed.
    EXPECT_EQ(platform::missingGlyphsMessage("收據 Receipt", "Arial", 8, false), "");
    EXPECT_NE(platform::missingGlyphsMessage("A\uE000", "Arial", 8, false).find("U+E000"), std::string::npos);
}

// With no Chinese font installed (fontconfig given the Latin fonts alone)
// the test receipt fails, names the characters and the package, and prints
// nothing.
TEST(ReceiptDrawing, WithoutAChineseFontTheTestReceiptFailsAndSaysWhatToInstall) {
    TempDrive drive;
    TempFolder out, fontconfig;
    const auto conf = fontconfig.path() / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                           "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
                           "  <cachedir>" << (fontconfig.path() / "cache").string() << "</cachedir>\n"
                           "  <include ignore_missing=\"yes\">/etc/fonts/conf.d/30-metric-aliases.conf</include>\n"
                           "</fontconfig>\n";
    const auto result = runZanpos({"print", "test", "--to", out.path().string()}, {"FONTCONFIG_FILE=" + conf.string()});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    for (const char* part : {"測", "試", "U+6E2C", "fonts-wqy-microhei"})
        EXPECT_NE(result.err.find(part), std::string::npos) << part << " in " << result.err;
    EXPECT_TRUE(out.files().empty());

}

}  // namespace
}  // namespace zan_pos::test

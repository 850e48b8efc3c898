// The drawing surface: where print line puts text and where it leaves the position.

#include <gtest/gtest.h>

#include "platform/print/print_surface.h"
#include "printing/receipt_fixture.h"

namespace zan_pos::test {
namespace {

TEST(PrintSurface, PrintLineEndsLinesAtTheEndAndAtEachCrLf) {
    const struct {
        const char* text;
        std::vector<std::string> rows;
    } cases[] = {
        {"plain", {"plain"}},
        {"\r\n", {"", ""}},
        {"A\r\nB", {"A", "B"}},
        {"A\r\n\r\nB\r\n", {"A", "", "B", ""}},
        {"lone\nLF and lone\rCR", {"lone\nLF and lone\rCR"}},
    };
    for (const auto& c : cases) {
        platform::PrintSurface surface;
        surface.setCurrentX(720);
        surface.setCurrentY(100);
        surface.printLine(c.text);
        EXPECT_EQ(platform::documentRows(surface.document()), c.rows) << c.text;
        const auto& runs = surface.document().runs;
        // Only the first piece starts at the X that was set; each later one at the left edge.
        EXPECT_EQ(runs.front().xTwips, 720);
        EXPECT_EQ(runs.front().yTwips, 100);
        for (std::size_t i = 1; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].xTwips, 0);
            EXPECT_GT(runs[i].yTwips, runs[i - 1].yTwips);
        }
        EXPECT_EQ(surface.currentX(), 0);
        EXPECT_EQ(surface.document().bottomTwips, surface.currentY());
    }
}

TEST(PrintSurface, EndDocumentSendsToTheDefaultPrinterAndStartsAfresh) {
    auto spooler = std::make_shared<platform::RecordingSpooler>();
    platform::ScopedServices scope(recordingServices(spooler));
    platform::PrintSurface surface;
    surface.setFontSize(8);
    surface.printLine("one");
    EXPECT_EQ(surface.endDocument(), "recorder Recorder");
    EXPECT_TRUE(surface.document().runs.empty());
    EXPECT_EQ(surface.currentY(), 0);
    // The font stays; the discarded drawing never reaches the printer.
    surface.printLine("dropped");
    surface.discardDocument();
    surface.printLine("two");
    surface.endDocument();
    ASSERT_EQ(spooler->documents.size(), 2u);
    EXPECT_EQ(platform::documentRows(spooler->documents[1].document), std::vector<std::string>{"two"});
    EXPECT_EQ(spooler->documents[1].document.runs[0].fontSize, 8);

    spooler->failDocuments = true;
    surface.printLine("three");
    EXPECT_THROW(surface.endDocument(), platform::PrintError);
    EXPECT_TRUE(surface.document().runs.empty());
    EXPECT_THROW(surface.setFontSize(0), platform::PrintError);
}

}  // namespace
}  // namespace zan_pos::test

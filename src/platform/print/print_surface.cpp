/*
 * Records text as positioned runs, with each line moving down by the font's measured height. The
 * finished document goes to the spooler from the installed services.
 */
#include "platform/print/print_surface.h"

#include <algorithm>
#include <cmath>

#include "platform/print/font_metrics.h"
#include "platform/os/services.h"

namespace zan_pos::platform {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}

void PrintSurface::setFontSize(double points) {
    // The negated test also rejects NaN.
    if (!(points > 0) || points > 1638) throw PrintError("Font size out of range");
    fontSize_ = points;
}

void PrintSurface::placeRun(std::string_view text) {
    document_.runs.push_back(TextRun{x_, y_, fontName_, fontSize_, bold_, std::string(text)});
    x_ = 0;
    y_ += lineHeightTwips(fontName_, fontSize_, bold_);
    document_.bottomTwips = std::max(document_.bottomTwips, y_);
}

void PrintSurface::printLine(std::string_view text) {
    for (;;) {
        const auto end = text.find(kLineEnd);
        placeRun(text.substr(0, end));
        if (end == std::string_view::npos) return;
        // A text that ends in CR LF leaves an empty rest, which becomes one more blank run.
        text.remove_prefix(end + kLineEnd.size());
    }
}

std::string PrintSurface::endDocument() {
    PrintDocument finished = std::move(document_);
    // The document is moved out and the surface is reset before sending, so a failed send still
    // leaves an empty document.
    discardDocument();
    Spooler& spooler = *services().spooler;
    return spooler.printDocument(spooler.defaultPrinterName(), finished);
}

void PrintSurface::discardDocument() {
    document_ = PrintDocument{};
    x_ = 0;
    y_ = 0;
}

}  // namespace zan_pos::platform

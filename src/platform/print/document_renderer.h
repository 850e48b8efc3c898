#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/print/print_document.h"

namespace zan_pos::platform {

// A receipt-roll page: the paper width is fixed, the height grows with the
// content; one page per document. A printer's head covers the printable
// width in the middle of the paper.
struct PageSetup {
    double paperWidthMm = 80;
    double printWidthMm = 72;
};

// The document as a one-page PDF of the paper's width, the printed area in
// the middle. PrintError when the fonts cannot draw a character of it.
std::string renderPdf(const PrintDocument& document, const PageSetup& page);

// A one-bit image: rows of bytesPerRow bytes, leftmost dot in the top bit,
// a set bit is a black dot.
struct Raster {
    int width = 0;   // dots, a multiple of 8
    int height = 0;  // dots
    int bytesPerRow = 0;
    std::vector<std::uint8_t> bits;

    bool black(int x, int y) const { return (bits[y * bytesPerRow + x / 8] >> (7 - x % 8)) & 1; }
};

// The printable width of the page drawn at `dotsPerInch` and thresholded to
// black and white, so text edges stay sharp on a thermal head; any length.
// PrintError when the fonts cannot draw a character of it.
Raster renderRaster(const PrintDocument& document, const PageSetup& page, int dotsPerInch);

}  // namespace zan_pos::platform

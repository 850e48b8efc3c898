#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/print_document.h"

namespace zan_pos::platform {

// A receipt-roll page: the paper width is fixed, the height grows with the
// content; one page per document.
struct PageSetup {
    double paperWidthMm = 80;
};

// The document as a one-page PDF.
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

// The page drawn at `dotsPerInch` and thresholded to black and white, so text
// edges stay sharp on a thermal head.
Raster renderRaster(const PrintDocument& document, const PageSetup& page, int dotsPerInch);

}  // namespace zan_pos::platform

#pragma once

// Reading back what a thermal printer receives: the ESC/POS raster jobs this
// system sends, decoded to a picture, and pictures compared dot by dot.

#include <filesystem>
#include <string>
#include <vector>

namespace zan_pos::test {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<bool> black;
    bool at(int x, int y) const { return black[static_cast<std::size_t>(y) * width + x]; }
    std::size_t ink() const;
    // The inked rows and columns: first and last, -1 when there is no ink.
    int firstInkedColumn() const;
    int lastInkedColumn() const;
};

struct EscPosJob {
    Bitmap image;
    bool initialised = false;
    bool cutAtEnd = false;
    int bands = 0;
    int tallestBand = 0;  // rows
};

// Reads ESC @, any number of GS v 0 raster bands of one width, and the final
// GS V cut. Anything else fails the test.
EscPosJob decodeEscPos(const std::string& job);

// A binary greyscale PGM (what pdftoppm -gray writes), dark pixels black.
Bitmap readPgm(const std::filesystem::path& file);

// The first page of a PDF at `dpi`, cropped to `width` dots starting `left`
// dots from the page's left edge (the whole page when width is 0).
Bitmap renderPdfPage(const std::filesystem::path& pdf, int dpi, int left = 0, int width = 0);

// Inked dots of `a` with no inked dot of `b` at the same place or next to it.
std::size_t unmatchedInk(const Bitmap& a, const Bitmap& b);

// Writes the picture as a binary PBM file.
void writePbm(const Bitmap& image, const std::filesystem::path& file);

}  // namespace zan_pos::test

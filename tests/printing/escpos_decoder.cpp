/*
 * Test helpers that turn printer output into Bitmaps and compare them. decodeEscPos reads a raster
 * job band by band into one image and records whether it starts initialised and ends with a cut.
 * readPgm and renderPdfPage produce Bitmaps from greyscale files and PDF pages. unmatchedInk
 * compares two Bitmaps with one pixel of slack, and writePbm saves a Bitmap for viewing. Each
 * Bitmap keeps black as one flag per pixel, filled row by row.
 */
#include "printing/escpos_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "printing/printing_support.h"

namespace zan_pos::test {

std::size_t Bitmap::ink() const { return static_cast<std::size_t>(std::count(black.begin(), black.end(), true)); }

// Scans column by column from the left; returns -1 when no pixel is black, including for a 0-width
// image.
int Bitmap::firstInkedColumn() const {
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (at(x, y)) return x;
    return -1;
}

int Bitmap::lastInkedColumn() const {
    for (int x = width - 1; x >= 0; --x)
        for (int y = 0; y < height; ++y)
            if (at(x, y)) return x;
    return -1;
}

// A job may start with the 2-byte init prefix. Then come raster bands, and an optional cut, which
// ends decoding. Any other byte is reported as a failure, and whatever was decoded so far is
// returned.
EscPosJob decodeEscPos(const std::string& job) {
    EscPosJob out;
    std::size_t pos = 0;
    // job.at is bounds-checked, so a header cut short throws std::out_of_range instead of reading
    // past the end.
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(job.at(at)); };
    if (job.compare(0, 2, "\x1B\x40") == 0) {
        out.initialised = true;
        pos = 2;
    }
    while (pos < job.size()) {
        if (job.compare(pos, 3, "\x1D\x76\x30") == 0) {
            EXPECT_EQ(byte(pos + 3), 0) << "density mode";
            // Widths and row counts are little-endian pairs. Bytes 0x30,0x00 give 48 bytes per
            // row, so a width of 384 pixels.
            const int bytesPerRow = byte(pos + 4) | byte(pos + 5) << 8;
            const int rows = byte(pos + 6) | byte(pos + 7) << 8;
            pos += 8;
            // The first band fixes the width; a later band of a different width is reported but
            // still appended.
            if (out.image.width == 0) out.image.width = bytesPerRow * 8;
            EXPECT_EQ(out.image.width, bytesPerRow * 8) << "bands of different widths";
            // Checks the band's pixel bytes fit before reading any, so a short job returns what
            // was decoded so far.
            if (pos + static_cast<std::size_t>(rows) * bytesPerRow > job.size()) {
                ADD_FAILURE() << "band of " << rows << " rows runs past the end of the job";
                return out;
            }
            for (int r = 0; r < rows; ++r)
                for (int x = 0; x < bytesPerRow * 8; ++x)
                    out.image.black.push_back((byte(pos + r * bytesPerRow + x / 8) >> (7 - x % 8)) & 1);
            out.image.height += rows;
            ++out.bands;
            out.tallestBand = std::max(out.tallestBand, rows);
            pos += static_cast<std::size_t>(rows) * bytesPerRow;
        } else if (job.compare(pos, 2, "\x1D\x56") == 0) {
            // The cut must be followed by exactly two more bytes that end the job; otherwise
            // cutAtEnd is false. Nothing after the cut is decoded either way.
            out.cutAtEnd = pos + 4 == job.size();
            return out;
        } else {
            ADD_FAILURE() << "unexpected byte " << int(byte(pos)) << " at " << pos;
            return out;
        }
    }
    return out;
}

Bitmap readPgm(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Bitmap b;
    in >> magic >> b.width >> b.height >> maxValue;
    // Skips the single whitespace byte after the max value; the pixel data starts right after it.
    in.get();
    std::string pixels((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(pixels.size(), static_cast<std::size_t>(b.width) * b.height);
    // One byte per pixel is assumed, which the size check above tests. With maxValue 255 the
    // threshold is 127, so 126 is black and 127 is white.
    for (unsigned char p : pixels) b.black.push_back(p < maxValue / 2);
    return b;
}

Bitmap renderPdfPage(const std::filesystem::path& pdf, int dpi, int left, int width) {
    const auto stem = pdf.parent_path() / (pdf.stem().string() + "-page");
    std::vector<std::string> args{"pdftoppm", "-r", std::to_string(dpi), "-gray", "-singlefile"};
    // A width of 0 or less renders the whole page; otherwise the page is cropped to width pixels
    // starting at column left.
    if (width > 0) {
        // The full height: pdftoppm clips -H to the page.
        for (const std::string& a : {std::string("-x"), std::to_string(left), std::string("-y"), std::string("0"),
                                     std::string("-W"), std::to_string(width), std::string("-H"),
                                     std::string("1000000")})
            args.push_back(a);
    }
    args.push_back(pdf.string());
    args.push_back(stem.string());
    const ToolResult r = runTool(args);
    EXPECT_EQ(r.exitCode, 0) << "pdftoppm failed on " << pdf;
    // -singlefile makes pdftoppm name its output stem plus ".pgm", with no page number.
    return readPgm(stem.string() + ".pgm");
}

// Counts black pixels of a that have no black pixel of b in the 3x3 square around them. Positions
// outside b count as no ink. Ink present only in b is not counted.
std::size_t unmatchedInk(const Bitmap& a, const Bitmap& b) {
    std::size_t stray = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!a.at(x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < b.width && ny < b.height && b.at(nx, ny);
                }
            stray += !near;
        }
    return stray;
}

void writePbm(const Bitmap& image, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "P4\n" << image.width << " " << image.height << "\n";
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes per row, and pixel 9 sets 0x40
    // in the second byte.
    const int bytesPerRow = (image.width + 7) / 8;
    for (int y = 0; y < image.height; ++y) {
        std::string row(static_cast<std::size_t>(bytesPerRow), '\0');
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out << row;
    }
}

}  // namespace zan_pos::test

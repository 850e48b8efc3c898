#include "platform/print/escpos.h"

#include <algorithm>

namespace zan_pos::platform {

namespace {

constexpr char kInitialise[] = {0x1B, 0x40};                 // ESC @
constexpr char kRasterImage[] = {0x1D, 0x76, 0x30, 0x00};     // GS v 0, normal density
constexpr char kFeedAndCut[] = {0x1D, 0x56, 0x42, 0x00};      // GS V 66 0: feed to the cutter, partial cut
// Printers hold a limited image in their buffer: the image goes in bands.
constexpr int kBandRows = 128;

void appendLittle16(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

std::string escposRasterJob(const Raster& raster) {
    std::string out(kInitialise, sizeof kInitialise);
    out.reserve(raster.bits.size() + raster.height / kBandRows * 8 + 16);
    for (int top = 0; top < raster.height; top += kBandRows) {
        const int rows = std::min(kBandRows, raster.height - top);
        out.append(kRasterImage, sizeof kRasterImage);
        appendLittle16(out, raster.bytesPerRow);
        appendLittle16(out, rows);
        const auto* first = raster.bits.data() + static_cast<std::ptrdiff_t>(top) * raster.bytesPerRow;
        out.append(reinterpret_cast<const char*>(first), static_cast<std::size_t>(rows) * raster.bytesPerRow);
    }
    out.append(kFeedAndCut, sizeof kFeedAndCut);
    return out;
}

}  // namespace zan_pos::platform

#include "platform/print/document_renderer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "platform/print/glyph_check.h"
#include "platform/print/spooler.h"
#include "platform/print/text_fonts.h"

namespace zan_pos::platform {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kTwipsPerPoint = 20.0;
constexpr double kMillimetresPerInch = 25.4;
// White space around the printed area, in points.
constexpr double kMarginPoints = 4.0;
// Rows drawn at a time: an image surface holds at most 32767 rows, and a
// band keeps the memory of a long receipt small.
constexpr int kBandRows = 1024;

double points(double millimetres) { return millimetres / kMillimetresPerInch * kPointsPerInch; }
double pageHeightPoints(const PrintDocument& document) {
    return document.bottomTwips / kTwipsPerPoint + 2 * kMarginPoints;
}

struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// Line breaks other than the CR LF the surface ends lines at would start a
// second line on top of the next one: each becomes a blank.
std::string asOneLine(const std::string& text) {
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out;
    out.reserve(text.size());
    for (const char* p = valid; *p;) {
        const gunichar c = g_utf8_get_char(p);
        const char* next = g_utf8_next_char(p);
        const bool lineBreak = c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0x2028 ||
                               c == 0x2029;
        if (lineBreak) out.push_back(' ');
        else out.append(p, next);
        p = next;
    }
    g_free(valid);
    return out;
}

// What is drawn: the runs whose lines reach into [top, bottom) points, `left`
// points from the surface's left edge.
struct Area {
    double left = kMarginPoints;
    double top = 0;
    double bottom = HUGE_VAL;
};

// Draws the runs in black at their places; the context measures in points.
// Characters no font has are collected, not drawn as boxes.
void drawRuns(cairo_t* cr, const PrintDocument& document, const Area& area, MissingGlyphs& missing) {
    cairo_set_font_options(cr, fonts::options());
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_font_options(context, fonts::options());
    // Whole-point glyph positions would widen every text: a 40-character
    // rule of 187 pt came out 199 pt.
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_layout_context_changed(layout);
    for (const TextRun& run : document.runs) {
        if (run.text.empty()) continue;
        const double y = kMarginPoints + run.yTwips / kTwipsPerPoint;
        // A line's ink stays within a font size above and two below its top.
        if (y + 2 * run.fontSize < area.top || y - run.fontSize >= area.bottom) continue;
        pango_layout_set_font_description(layout, fonts::description(run.fontName, run.fontSize, run.bold));
        const std::string line = asOneLine(run.text);
        pango_layout_set_text(layout, line.data(), static_cast<int>(line.size()));
        missing.collect(layout);
        cairo_move_to(cr, area.left + run.xTwips / kTwipsPerPoint, y);
        pango_cairo_show_layout(cr, layout);
    }
    g_object_unref(layout);
}

void requireGlyphs(const MissingGlyphs& missing) {
    if (!missing.empty()) throw PrintError(missing.message());
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status, const char* what) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw PrintError(std::string("Rendering the ") + what + " failed: " + cairo_status_to_string(status));
}

}  // namespace

std::string renderPdf(const PrintDocument& document, const PageSetup& page) {
    std::string pdf;
    std::unique_ptr<cairo_surface_t, CairoDestroy> surface(cairo_pdf_surface_create_for_stream(
        appendToString, &pdf, points(page.paperWidthMm), pageHeightPoints(document)));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "ZAN_POS");
    MissingGlyphs missing;
    {
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        // The printable width lies in the middle of the paper, as under a head.
        Area area;
        area.left = points(page.paperWidthMm - page.printWidthMm) / 2 + kMarginPoints;
        drawRuns(cr.get(), document, area, missing);
        cairo_show_page(cr.get());
        check(cairo_status(cr.get()), "PDF page");
    }
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()), "PDF document");
    requireGlyphs(missing);
    return pdf;
}

Raster renderRaster(const PrintDocument& document, const PageSetup& page, int dotsPerInch) {
    const double scale = dotsPerInch / kPointsPerInch;
    Raster raster;
    const int dots = static_cast<int>(std::lround(points(page.printWidthMm) * scale));
    raster.bytesPerRow = (dots + 7) / 8;
    raster.width = raster.bytesPerRow * 8;
    raster.height = static_cast<int>(std::ceil(pageHeightPoints(document) * scale));
    raster.bits.assign(static_cast<std::size_t>(raster.bytesPerRow) * raster.height, 0);

    MissingGlyphs missing;
    const int bandRows = std::min(kBandRows, raster.height);
    std::unique_ptr<cairo_surface_t, CairoDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_A8, raster.width, bandRows));
    check(cairo_surface_status(surface.get()), "raster page");
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int top = 0; top < raster.height; top += bandRows) {
        const int rows = std::min(bandRows, raster.height - top);
        unsigned char* pixels = cairo_image_surface_get_data(surface.get());
        std::fill(pixels, pixels + static_cast<std::ptrdiff_t>(stride) * bandRows, 0);
        cairo_surface_mark_dirty(surface.get());
        {
            std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
            cairo_scale(cr.get(), scale, scale);
            cairo_translate(cr.get(), 0, -top / scale);
            drawRuns(cr.get(), document, Area{kMarginPoints, top / scale, (top + rows) / scale}, missing);
            check(cairo_status(cr.get()), "raster page");
        }
        cairo_surface_flush(surface.get());
        // Coverage of half or more is a black dot, so text edges stay sharp on a thermal head.
        for (int y = 0; y < rows; ++y) {
            const unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            std::uint8_t* out = raster.bits.data() + static_cast<std::ptrdiff_t>(top + y) * raster.bytesPerRow;
            for (int x = 0; x < raster.width; ++x)
                if (row[x] >= 128) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    requireGlyphs(missing);
    return raster;
}

}  // namespace zan_pos::platform

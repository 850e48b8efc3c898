/*
 * Lays out a document's text runs with Pango on a Cairo surface, producing either a one-page PDF
 * byte string or a one-bit raster for thermal printers. Run positions are in twips and are
 * converted to points, offset by a fixed margin. The page width comes from the paper width in
 * millimetres, and the height from the document's bottom edge plus both margins. drawRuns is
 * shared by both outputs, so text placement is identical in each.
 */
#include "platform/document_renderer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "platform/spooler.h"
#include "platform/text_fonts.h"

namespace zan_pos::platform {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kTwipsPerPoint = 20.0;
constexpr double kMillimetresPerInch = 25.4;
// White space around the printed area, in points.
constexpr double kMarginPoints = 4.0;

// Paper of 80 mm gives 80 / 25.4 * 72 ≈ 226.8 points.
double pageWidthPoints(const PageSetup& page) { return page.paperWidthMm / kMillimetresPerInch * kPointsPerInch; }
double pageHeightPoints(const PrintDocument& document) {
    // A bottom of 6000 twips gives 300 + 8 = 308 points.
    return document.bottomTwips / kTwipsPerPoint + 2 * kMarginPoints;
}

struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// Draws every run in black at its place; the context measures in points.
void drawRuns(cairo_t* cr, const PrintDocument& document) {
    // The font options are set on both the Cairo context and the Pango context, and the layout is
    // told the context changed so it measures with them.
    cairo_set_font_options(cr, fonts::options());
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), fonts::options());
    pango_layout_context_changed(layout);
    for (const TextRun& run : document.runs) {
        if (run.text.empty()) continue;
        pango_layout_set_font_description(layout, fonts::description(run.fontName, run.fontSize, run.bold));
        // Text that is not valid UTF-8 prints with replacement marks rather than not at all.
        char* valid = g_utf8_make_valid(run.text.data(), static_cast<gssize>(run.text.size()));
        pango_layout_set_text(layout, valid, -1);
        g_free(valid);
        // The layout is drawn with its top-left corner at this point, so a run's position marks
        // the top of its text, not the baseline.
        cairo_move_to(cr, kMarginPoints + run.xTwips / kTwipsPerPoint, kMarginPoints + run.yTwips / kTwipsPerPoint);
        pango_cairo_show_layout(cr, layout);
    }
    g_object_unref(layout);
}

// Cairo's PDF stream callback; every chunk is appended to the string passed as closure.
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
    // The PDF bytes arrive in pdf while drawing and finishing, so pdf must outlive the surface's
    // use.
    std::unique_ptr<cairo_surface_t, CairoDestroy> surface(cairo_pdf_surface_create_for_stream(
        appendToString, &pdf, pageWidthPoints(page), pageHeightPoints(document)));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "ZAN_POS");
    {
        // The context is destroyed in this inner scope before the surface is finished.
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        drawRuns(cr.get(), document);
        cairo_show_page(cr.get());
        check(cairo_status(cr.get()), "PDF page");
    }
    // Finishing writes the remaining PDF data; a failure shows only in the surface status checked
    // next.
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()), "PDF document");
    return pdf;
}

Raster renderRaster(const PrintDocument& document, const PageSetup& page, int dotsPerInch) {
    // At 203 dpi the scale is 203 / 72 ≈ 2.819 dots per point.
    const double scale = dotsPerInch / kPointsPerInch;
    Raster raster;
    const int dots = static_cast<int>(std::lround(pageWidthPoints(page) * scale));
    raster.bytesPerRow = (dots + 7) / 8;
    // Width is rounded up to whole bytes: 226.8 points at 203 dpi give 639 dots, so 80 bytes per
    // row and a width of 640.
    raster.width = raster.bytesPerRow * 8;
    raster.height = static_cast<int>(std::ceil(pageHeightPoints(document) * scale));

    std::unique_ptr<cairo_surface_t, CairoDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_A8, raster.width, raster.height));
    check(cairo_surface_status(surface.get()), "raster page");
    {
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), scale, scale);
        drawRuns(cr.get(), document);
        check(cairo_status(cr.get()), "raster page");
    }
    // Flushing makes drawing complete before the pixel data are read directly.
    cairo_surface_flush(surface.get());

    // Coverage of half or more is a black dot.
    const unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    raster.bits.assign(static_cast<std::size_t>(raster.bytesPerRow) * raster.height, 0);
    for (int y = 0; y < raster.height; ++y) {
        // Rows are addressed by Cairo's stride, which may be wider than the raster width.
        const unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* out = raster.bits.data() + static_cast<std::ptrdiff_t>(y) * raster.bytesPerRow;
        for (int x = 0; x < raster.width; ++x)
            if (row[x] >= 128) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    return raster;
}

}  // namespace zan_pos::platform

#pragma once

// Fonts for the drawing surface, shared by the line metrics and the
// renderers so that both see the same faces and the same widths. Sizes are in
// points and the renderers draw in points, so a font size is used as an
// absolute size and no screen resolution comes into it.

#include <cairo.h>
#include <pango/pango.h>

#include <string_view>

namespace zan_pos::platform::fonts {

// The description of a face; owned by a process-wide cache.
const PangoFontDescription* description(std::string_view family, double sizePoints, bool bold);

// Outlines unhinted and widths unrounded, so that a page lays out the same at
// every resolution; grey antialiasing (the raster path thresholds it).
const cairo_font_options_t* options();

}  // namespace zan_pos::platform::fonts

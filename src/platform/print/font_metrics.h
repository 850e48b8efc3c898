#pragma once

#include <string_view>

namespace zan_pos::platform {

// The height of one printed line in the given font, in twips: what the
// drawing surface moves down when a line ends. Fonts are resolved by
// fontconfig, so "Arial" gets its metric-compatible face; results are cached.
double lineHeightTwips(std::string_view fontName, double sizePoints, bool bold);

}  // namespace zan_pos::platform

#pragma once

// Characters the installed fonts cannot draw. Without a font that has them a
// receipt prints boxes in their place, so a print with any of them fails and
// says which characters and what to install.

// The layout type of pango, declared here so that users need no pango headers.
typedef struct _PangoLayout PangoLayout;

#include <string>
#include <string_view>
#include <vector>

namespace zan_pos::platform {

// Each character once, in the order first met.
class MissingGlyphs {
public:
    // Adds the characters the laid-out text has no glyph for.
    void collect(PangoLayout* layout);
    bool empty() const { return characters_.empty(); }
    const std::vector<char32_t>& characters() const { return characters_; }
    // "The installed fonts cannot draw 測 試 (U+6E2C U+8A66): install fonts-wqy-microhei"
    std::string message() const;

private:
    std::vector<char32_t> characters_;
};

// The characters of `text` that no installed font draws in that face, for
// checks made before anything is printed.
std::vector<char32_t> missingGlyphs(std::string_view text, std::string_view fontName, double sizePoints, bool bold);
// The same as the sentence a failed print gives; empty when all can be drawn.
std::string missingGlyphsMessage(std::string_view text, std::string_view fontName, double sizePoints, bool bold);

}  // namespace zan_pos::platform

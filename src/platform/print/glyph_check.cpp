/*
 * Lays text out with Pango in a given face and collects the characters that came out as unknown
 * glyphs. layOut builds a throwaway layout, and MissingGlyphs::collect walks its runs. message
 * turns the list into one sentence that names the characters, their codes and the font packages to
 * install.
 */
#include "platform/print/glyph_check.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>

#include "platform/print/text_fonts.h"

namespace zan_pos::platform {

namespace {

// At most this many characters are named; the rest are counted.
constexpr std::size_t kNamed = 12;

bool isChinese(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The Debian package whose fonts draw the character.
const char* packageFor(char32_t c) {
    // This test comes first, so characters in these ranges map to fonts-wqy-microhei rather than
    // the fallback fonts-noto-core.
    if (isChinese(c)) return "fonts-wqy-microhei";
    if (c < 0x0530) return "fonts-liberation2";  // Latin, Greek, Cyrillic
    return "fonts-noto-core";
}

std::string utf8(char32_t c) {
    // g_unichar_to_utf8 writes at most six bytes, so eight leave room.
    char buffer[8] = {};
    const int n = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

void MissingGlyphs::collect(PangoLayout* layout) {
    // Pango's count of unknown glyphs lets text with none skip the walk.
    if (pango_layout_get_unknown_glyphs_count(layout) == 0) return;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        // The iterator gives a null run at each line end. continue still passes through the loop
        // condition, so the walk moves on.
        if (!run) continue;
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
            const PangoGlyph glyph = run->glyphs->glyphs[i].glyph;
            if (!(glyph & PANGO_GLYPH_UNKNOWN_FLAG)) continue;
            // Pango marks an unknown glyph with the flag and keeps the code point in the remaining
            // bits.
            const char32_t c = glyph & ~PANGO_GLYPH_UNKNOWN_FLAG;
            if (std::find(characters_.begin(), characters_.end(), c) == characters_.end()) characters_.push_back(c);
        }
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
}

std::string MissingGlyphs::message() const {
    std::string shown, codes, packages;
    for (std::size_t i = 0; i < characters_.size() && i < kNamed; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(characters_[i]));
        shown += (i ? " " : "") + utf8(characters_[i]);
        codes += (i ? " " : "") + std::string(code);
    }
    // The count is added to the characters only. With 15 characters, 12 are named and " and 3
    // more" follows, while the codes list stops at 12.
    if (characters_.size() > kNamed) {
        const std::string more = " and " + std::to_string(characters_.size() - kNamed) + " more";
        shown += more;
    }
    // Packages are taken from every character, named or not, each package once, joined by " or ".
    for (char32_t c : characters_) {
        const std::string package = packageFor(c);
        if (packages.find(package) == std::string::npos) packages += (packages.empty() ? "" : " or ") + package;
    }
    return "The installed fonts cannot draw " + shown + " (" + codes + "): install " + packages;
}

namespace {

MissingGlyphs layOut(std::string_view text, std::string_view fontName, double sizePoints, bool bold) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, fonts::description(fontName, sizePoints, bold));
    // Invalid bytes are replaced so that Pango, which needs valid UTF-8, takes the text.
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
    MissingGlyphs missing;
    missing.collect(layout);
    g_object_unref(layout);
    g_object_unref(context);
    return missing;
}

}  // namespace

std::vector<char32_t> missingGlyphs(std::string_view text, std::string_view fontName, double sizePoints, bool bold) {
    return layOut(text, fontName, sizePoints, bold).characters();
}

std::string missingGlyphsMessage(std::string_view text, std::string_view fontName, double sizePoints, bool bold) {
    const MissingGlyphs missing = layOut(text, fontName, sizePoints, bold);
    return missing.empty() ? std::string() : missing.message();
}

}  // namespace zan_pos::platform

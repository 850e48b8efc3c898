/*
 * Finds the characters of a UTF-8 text that no font fontconfig picks for a family can draw, and
 * formats one code point for a report. uncoveredCharacters decodes the text, asks fontconfig for
 * the family's sorted fallback fonts and the characters they cover together, and keeps each
 * uncovered character once, in the order first met. describeCharacter joins the U+ code to the
 * character encoded back to UTF-8.
 */
#include "platform/print/font_coverage.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace zan_pos::platform {

namespace {

// Decoding stops at the first bytes FcUtf8ToUcs4 cannot decode, so the rest of the text is left
// out.
std::vector<char32_t> decode(std::string_view utf8) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        FcChar32 c = 0;
        const int n = FcUtf8ToUcs4(reinterpret_cast<const FcChar8*>(utf8.data() + i), &c,
                                   static_cast<int>(utf8.size() - i));
        if (n <= 0) break;
        out.push_back(c);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

std::string encode(char32_t c) {
    FcChar8 buffer[FC_UTF8_MAX_LEN] = {};
    const int n = FcUcs4ToUtf8(c, buffer);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

}  // namespace

std::vector<char32_t> uncoveredCharacters(std::string_view family, std::string_view utf8) {
    // When FcInit fails nothing can be checked, so every decoded character counts as uncovered,
    // with control characters and repeats included.
    if (!FcInit()) return decode(utf8);
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    const std::string name(family);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    FcCharSet* coverage = nullptr;
    // The fonts in fallback order, and the characters they cover together.
    FcFontSet* fonts = FcFontSort(nullptr, pattern.get(), FcTrue, &coverage, &result);
    std::vector<char32_t> missing;
    for (char32_t c : decode(utf8)) {
        if (c < 0x20) continue;  // line ends and tabs are never drawn
        // A null coverage set, such as when no font matched, leaves every drawn character
        // uncovered.
        if (!coverage || !FcCharSetHasChar(coverage, c))
            if (std::find(missing.begin(), missing.end(), c) == missing.end()) missing.push_back(c);
    }
    if (coverage) FcCharSetDestroy(coverage);
    if (fonts) FcFontSetDestroy(fonts);
    return missing;
}

std::string describeCharacter(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return std::string(code) + " " + encode(c);
}

}  // namespace zan_pos::platform

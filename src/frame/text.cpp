/*
 * Small ASCII text helpers: trimming spaces, case-insensitive comparison and lowering, and
 * splitting into views that point into the caller's text, which must outlive them.
 */
#include "frame/text.h"

#include <algorithm>

namespace zan_pos {

namespace {
// Only A to Z change, so other bytes compare exactly and results do not depend on the C locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    // An empty text or one made only of spaces gives an empty view.
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::vector<std::string_view> splitText(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    // Without this check, an empty text would give one empty piece.
    if (text.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        // A separator at the very end leaves start at the size, so the next pass adds a final
        // empty piece: "a," gives "a" and "".
        start = at + 1;
    }
}

}  // namespace zan_pos

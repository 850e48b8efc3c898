/*
 * Small text helpers shared by the scenario, state and hand readers: number parsing, splitting
 * into owned parts, comment stripping and a check for control characters.
 */
#include "sim/sim_text.h"

#include <charconv>

#include "frame/text.h"

namespace zan_pos::sim {

std::optional<std::int32_t> parseInt32(std::string_view text) {
    text = trimBlanks(text);
    // from_chars accepts a minus but not a plus, so a leading plus is dropped first: " +5 "
    // becomes 5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string> splitAt(std::string_view text, char separator) {
    const auto views = splitText(text, separator);
    return std::vector<std::string>(views.begin(), views.end());
}

std::string_view withoutComment(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A ";" inside a word, as in "a;b", is kept; only one at the start or after a blank or tab
        // starts a comment.
        if (value[i] == ';' && (i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t')) {
            value = value.substr(0, i);
            break;
        }
    }
    const auto last = value.find_last_not_of(" \t");
    // Trailing blanks and tabs are trimmed; a value of only blanks gives an empty view.
    return last == std::string_view::npos ? std::string_view() : value.substr(0, last + 1);
}

bool isSingleLine(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace zan_pos::sim

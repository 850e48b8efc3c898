/*
 * Writes an operator message box as the members of a JSON object, which a host then wraps in
 * braces along with members of its own. The text is assembled by hand so the members keep this
 * order; only the string values pass through nlohmann::json, for escaping.
 */
#include "host/box_json.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace zan_pos::host {

namespace {

std::string_view iconName(platform::Icon icon) {
    switch (icon) {
        case platform::Icon::Critical: return "critical";
        case platform::Icon::Question: return "question";
        case platform::Icon::Exclamation: return "exclamation";
        case platform::Icon::Information: return "information";
        case platform::Icon::None: break;
    }
    return "none";
}

// Bytes that are not UTF-8 become U+FFFD: the receiver reads JSON.
std::string quote(std::string_view text) {
    // The replace handler turns invalid UTF-8 into U+FFFD instead of letting dump throw.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string boxJsonMembers(const platform::MessageBox& box) {
    std::string buttons;
    // One entry for each answer the button set offers, holding its number and its label, separated
    // by commas.
    for (int a : platform::answersOf(box.buttons)) {
        if (!buttons.empty()) buttons += ", ";
        buttons += "{\"answer\": " + std::to_string(a) + ", \"label\": " + quote(platform::answerName(a)) + "}";
    }
    return "\"title\": " + quote(box.title) + ", \"text\": " + quote(box.text) + ", \"buttons\": [" + buttons +
           "], \"icon\": " + quote(iconName(box.icon)) +
           ", \"systemModal\": " + (box.modality == platform::Modality::System ? "true" : "false");
}

}  // namespace zan_pos::host

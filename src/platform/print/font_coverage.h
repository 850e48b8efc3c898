#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zan_pos::platform {

// The characters of `utf8` that no installed font can draw when text is set
// in `family`: the family itself and every font the font configuration falls
// back to for it. Empty when everything can be drawn.
std::vector<char32_t> uncoveredCharacters(std::string_view family, std::string_view utf8);

// "U+6E2C 測" for a report.
std::string describeCharacter(char32_t c);

}  // namespace zan_pos::platform

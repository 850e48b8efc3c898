#pragma once

#include <string>
#include <string_view>

namespace zan_pos {

// Blanks are spaces only, as the trimming of the settings reader and of the
// result-code routines understands them.
std::string_view trimBlanks(std::string_view s);

// ASCII case-insensitive comparison: member names, ProgIDs, settings keys.
bool equalsNoCase(std::string_view a, std::string_view b);
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);

}  // namespace zan_pos

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zan_pos {

// Blanks are spaces only, as the trimming of the settings reader and of the
// result-code routines understands them.
std::string_view trimBlanks(std::string_view s);

// ASCII case-insensitive comparison: member names, ProgIDs, settings keys.
bool equalsNoCase(std::string_view a, std::string_view b);
std::string toLowerAscii(std::string_view s);

// The pieces of `text` between `separator`s, as views into it: "a,,b" gives
// three pieces, and an empty text none.
std::vector<std::string_view> splitText(std::string_view text, char separator);

}  // namespace zan_pos

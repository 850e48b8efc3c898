#pragma once

// The listing a web server gives of its reader files: names separated by
// ",", each "TYPE.text-N" with N its sequence number.

#include <string>
#include <string_view>

namespace zan_pos {

// Picks the entry of `type` with the greatest sequence number. False when
// neither the first nor the last entry is of the type with a number; else
// `fileName` is the chosen entry (empty when the only numbers were below
// -1, which no entry of another form can beat). An entry of the type
// without a number raises Subscript out of range (9), a number that is not
// one Type mismatch (13), one beyond 32 bits Overflow (6).
bool newestListedFile(std::string_view listing, std::string_view type, std::string& fileName);

}  // namespace zan_pos

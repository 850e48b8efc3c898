#pragma once

#include <cstdint>
#include <string_view>

namespace zan_pos {

// Whether a file name that came from a server can be used as the name of a
// file in a local folder: not empty, no "/", "\", "..", ":" (a drive
// letter), control character or NUL. Anything else could write outside the
// folder.
bool isPlainFileName(std::string_view name);

// The sequence number of a server file name ("X.1-7" -> 7) read as a 32-bit
// whole number: surrounding blanks and a sign allowed. Raises Type mismatch
// (13) for anything else and Overflow (6) beyond 32 bits, as converting the
// text to a number would.
std::int32_t toSequenceNumber(std::string_view text);

}  // namespace zan_pos

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zan_pos::sim {

// A whole decimal number (optional sign, blanks around it allowed) that fits
// 32 bits; nothing for anything else.
std::optional<std::int32_t> parseInt32(std::string_view text);

// Splits at every `separator` (an empty text gives no parts), as owned texts.
std::vector<std::string> splitAt(std::string_view text, char separator);

// Drops a trailing comment: from a ";" that starts the value or follows a
// blank or tab. Scenario values never contain ";" themselves.
std::string_view withoutComment(std::string_view value);

// Text without control characters (fields of poll data and of the files the
// simulator writes are single-line).
bool isSingleLine(std::string_view text);

}  // namespace zan_pos::sim

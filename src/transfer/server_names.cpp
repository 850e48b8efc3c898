/*
 * Checks names taken from a server listing before they are used as local file names. Reads a
 * listing's sequence number as a signed 32-bit whole number, raising the same automation errors
 * that converting the text to a number would.
 */
#include "transfer/server_names.h"

#include <limits>
#include <string>

#include "frame/automation_error.h"

namespace zan_pos {

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == ".") return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// Trims blanks and tabs and takes one sign. It then checks that every character is a digit before
// adding any of them up, so "12x" raises Type mismatch, not Overflow.
std::int32_t toSequenceNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) err::raise(err::kTypeMismatch, "no sequence number");
    // A text that is no number at all is that, however many digits it
    // starts with; only a number can be too large.
    for (char c : text)
        if (c < '0' || c > '9') err::raise(err::kTypeMismatch, "sequence number is not a whole number");
    std::int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        // Stopping once the value passes 2147483648 keeps a long run of digits from overflowing 64
        // bits. That bound still lets "-2147483648" through, while "2147483648" fails the range
        // check below.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) err::raise(err::kOverflow);
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        err::raise(err::kOverflow);
    return static_cast<std::int32_t>(value);
}

}  // namespace zan_pos

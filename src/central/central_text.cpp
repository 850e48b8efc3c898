/*
 * Two text helpers: cutting a string at its first NUL, and reading two hex characters as one byte.
 */
#include "frame/automation_error.h"
#include "central/mdl_central.h"

namespace zan_pos {

std::string mtdCutAtNull(std::string_view text) {
    const auto nul = text.find('\0');
    return std::string(nul == std::string_view::npos ? text : text.substr(0, nul));
}

std::uint8_t mtdHexToByte(std::string_view hex) {
    if (hex.size() < 2) err::raise(err::kInvalidProcedureCall, "mtdHexToByte needs two characters");
    auto digit = [](char ch) -> int {
        const int c = static_cast<unsigned char>(ch);
        // Only the first two characters are read, each upper-case or a digit: "7F" gives 7*16+15 =
        // 127.
        return c >= 'A' ? c - 'A' + 10 : c - '0';
    };
    const int value = digit(hex[0]) * 16 + digit(hex[1]);
    if (value < 0 || value > 255) err::raise(err::kOverflow);
    return static_cast<std::uint8_t>(value);
}

}  // namespace zan_pos

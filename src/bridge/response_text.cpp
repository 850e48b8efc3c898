/*
 * Serializes a response into the exact bytes sent on the wire: the status line, each field as
 * name, colon and value, a blank line, then the body. The size is computed first, so the string is
 * reserved once and grows no further while it is built.
 */
#include "bridge/response_text.h"

namespace zan_pos::bridge {

std::string responseText(const Response& response) {
    const auto reason = response.reason();
    // The 16 covers "HTTP/x.y ", a three-digit status and its space, plus the final blank line;
    // the 2 after the reason is the status line's CRLF.
    std::size_t size = 16 + reason.size() + 2 + response.body().size();
    for (const auto& field : response) size += field.name_string().size() + 2 + field.value().size() + 2;
    std::string text;
    text.reserve(size);
    const unsigned version = response.version();
    text += "HTTP/";
    // The version is stored as major times ten plus minor: 11 gives '1', '.', '1', so "HTTP/1.1".
    text += static_cast<char>('0' + version / 10);
    text += '.';
    text += static_cast<char>('0' + version % 10);
    text += ' ';
    text += std::to_string(response.result_int());
    text += ' ';
    text.append(reason.data(), reason.size());
    text += "\r\n";
    for (const auto& field : response) {
        text.append(field.name_string().data(), field.name_string().size());
        text += ": ";
        text.append(field.value().data(), field.value().size());
        text += "\r\n";
    }
    text += "\r\n";
    text += response.body();
    return text;
}

}  // namespace zan_pos::bridge

/*
 * Reads values out of the reply lines gathered for one FTP operation. announcedSize scans every
 * line, so the last SIZE answer or transfer-opening reply wins. describedFile returns the first
 * indented MLST fact line that parses. confirmedFolder keeps the requested folder unless the reply
 * quotes an absolute one. The listing parsers parseFtpSize and parseMachineListLine do the
 * parsing.
 */
#include "platform/net/ftp_replies.h"

#include "frame/text.h"

namespace zan_pos::platform {

std::optional<std::int64_t> announcedSize(const std::vector<std::string>& replies) {
    std::optional<std::int64_t> size;
    for (const std::string& line : replies) {
        if (line.rfind("213 ", 0) == 0) {
            if (auto n = parseFtpSize(trimBlanks(std::string_view(line).substr(4)))) size = n;
        } else if (line.rfind("150", 0) == 0 || line.rfind("125", 0) == 0) {
            // "(N bytes)" is looked for after the last "(" on the line, e.g. "150 Opening data
            // connection for a.txt (1234 bytes)" gives 1234; a number that does not parse leaves
            // the earlier value.
            const std::size_t open = line.rfind('(');
            const std::size_t bytes = line.find(" bytes)", open == std::string::npos ? 0 : open);
            if (open != std::string::npos && bytes != std::string::npos)
                if (auto n = parseFtpSize(std::string_view(line).substr(open + 1, bytes - open - 1))) size = n;
        }
    }
    return size;
}

std::optional<FtpEntry> describedFile(const std::vector<std::string>& replies) {
    for (const std::string& line : replies) {
        // MLST fact lines begin with a single space; the "250-" and "250 " framing lines are
        // skipped.
        if (line.empty() || line[0] != ' ') continue;
        auto parsed = parseMachineListLine(std::string_view(line).substr(1));
        if (!parsed) continue;
        // Only the part after the last "/" is kept, so " size=5; /pub/a.txt" gives the name
        // "a.txt".
        const std::size_t slash = parsed->name.rfind('/');
        if (slash != std::string::npos) parsed->name.erase(0, slash + 1);
        return parsed;
    }
    return std::nullopt;
}

std::string confirmedFolder(std::string_view reply, std::string requested) {
    std::string folder = std::move(requested);
    const std::size_t open = reply.find('"');
    const std::size_t close = open == std::string_view::npos ? open : reply.find('"', open + 1);
    // Only a quoted name beginning with "/" replaces `requested`; e.g. "250 \"/pub/\" is current"
    // gives "/pub" after the trim below, while an unquoted or relative name keeps `requested`.
    if (close != std::string_view::npos && reply[open + 1] == '/') folder = std::string(reply.substr(open + 1, close - open - 1));
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace zan_pos::platform

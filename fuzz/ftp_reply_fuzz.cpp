// Feeds FTP reply lines as a server could send them, one per input line:
// the size announced for a download (213 and 150/125 replies), the file an
// MLST reply describes, and the folder a CWD reply names. Beyond "no crash":
// an announced size is one of the numbers in the replies, a described file
// has a name without "/", and the folder is the requested one or one the
// reply quotes, never ending in "/" unless it is the root.

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/net/ftp_replies.h"

using namespace zan_pos;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> replies;
    for (std::string_view rest = fuzz::asText(data, size); !rest.empty();) replies.emplace_back(fuzz::takeLine(rest));

    if (const auto announced = platform::announcedSize(replies)) {
        fuzz::require(*announced >= 0, "an announced size is not negative");
        const std::string digits = std::to_string(*announced);
        bool quoted = false;
        for (const std::string& line : replies) quoted = quoted || line.find(digits) != std::string::npos;
        fuzz::require(quoted, "an announced size is written in a reply");
    }

    if (const auto file = platform::describedFile(replies)) {
        fuzz::require(file->name.find('/') == std::string::npos, "a described file has no folder");
        fuzz::require(file->size >= 0, "a described size is not negative");
    }

    const std::string requested = "/requested/folder";
    for (const std::string& reply : replies) {
        const std::string folder = platform::confirmedFolder(reply, requested);
        fuzz::require(folder == requested ||
                          (!folder.empty() && folder[0] == '/' && reply.find(folder) != std::string::npos),
                      "the folder is the requested one or quoted by the server");
        fuzz::require(folder == "/" || folder.back() != '/', "no trailing slash");
    }
    return 0;
}

// Feeds a folder listing as an FTP server could send it: the first byte
// picks the machine form or the classic Unix form, the rest is the body.
// Beyond "no crash": every entry has a name of one line that is neither "."
// nor "..", a size of at least 0, and an entry written back as a machine
// listing line reads back the same.

#include <string>

#include "fuzz_support.h"
#include "platform/net/ftp_listing.h"

using namespace zan_pos;
using platform::FtpEntry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool machine = (data[0] & 1) != 0;
    const std::string_view body = fuzz::asText(data + 1, size - 1);
    const std::vector<FtpEntry> entries = platform::parseFtpListing(body, machine);

    std::size_t lines = 0;
    for (std::string_view rest = body; !rest.empty();) {
        fuzz::takeLine(rest);
        ++lines;
    }
    fuzz::require(entries.size() <= lines, "at most one entry per line");
    for (const FtpEntry& e : entries) {
        fuzz::require(!e.name.empty(), "an entry has a name");
        fuzz::require(e.name != "." && e.name != "..", "no dot entries");
        fuzz::require(e.name.find('\n') == std::string::npos, "a name is one line");
        fuzz::require(e.name.back() != '\r', "a name does not keep the line end");
        fuzz::require(e.size >= 0, "sizes are not negative");
        fuzz::require(body.find(e.name) != std::string_view::npos, "a name is taken from the listing");

        const std::string line = std::string(e.directory ? "type=dir" : "type=file") +
                                 ";size=" + std::to_string(e.size) + "; " + e.name;
        const auto again = platform::parseMachineListLine(line);
        fuzz::require(again && again->name == e.name && again->size == e.size && again->directory == e.directory,
                      "an entry written as a machine listing line reads back the same");
    }
    return 0;
}

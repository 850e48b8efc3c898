/*
 * Turns the folder listings FTP servers send into FtpEntry values. parseFtpListing splits the body
 * into lines, strips CR and LF from each, and passes every non-empty line to the machine-form
 * parser or the Unix-form parser, keeping only the lines that yield an entry. Both parsers reject
 * the names "." and ".." through namesAFile. parseFtpSize reads the sizes for both parsers and is
 * also used by the reply parsers.
 */
#include "platform/net/ftp_listing.h"

#include <cstdlib>
#include <ctime>

#include "frame/text.h"

namespace zan_pos::platform {

namespace {

// A run of trailing CR and LF is removed, so a line from a CR LF listing does not keep a CR at the
// end of its name.
std::string_view trimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

// "YYYYMMDDHHMMSS[.sss]" in UTC.
std::optional<std::int64_t> parseModifyFact(std::string_view v) {
    // Only the first 14 characters are checked and read; a fractional ".sss" part or anything
    // after it is ignored, so the result is in whole seconds.
    if (v.size() < 14) return std::nullopt;
    for (int i = 0; i < 14; ++i)
        if (v[i] < '0' || v[i] > '9') return std::nullopt;
    auto num = [&](int at, int len) { return std::atoi(std::string(v.substr(at, len)).c_str()); };
    // timegm reads the broken-down fields as UTC, where mktime would apply the local zone.
    std::tm tm{};
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(4, 2) - 1;
    tm.tm_mday = num(6, 2);
    tm.tm_hour = num(8, 2);
    tm.tm_min = num(10, 2);
    tm.tm_sec = num(12, 2);
    return static_cast<std::int64_t>(timegm(&tm));
}

// A name that is not empty and is neither the folder itself nor its parent,
// whatever type the server gives the entry.
bool namesAFile(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// One line of a classic Unix-style listing. Time is not read.
std::optional<FtpEntry> parseUnixLine(std::string_view line) {
    // Collects the first eight blank-separated fields (permissions, link count, owner, group, size
    // and three time fields); a run of spaces counts as one separator.
    std::size_t at = 0;
    std::vector<std::string_view> fields;
    while (fields.size() < 8) {
        while (at < line.size() && line[at] == ' ') ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ') ++at;
        // A line that ends before eight fields yields nothing, e.g. a "total 12" header.
        if (start == at) return std::nullopt;
        fields.push_back(line.substr(start, at - start));
    }
    // After the eighth field `at` sits on a space; the name is everything after that single space,
    // so spaces inside the name are kept and any further blanks before it become part of it.
    if (at >= line.size()) return std::nullopt;
    FtpEntry entry;
    entry.name = std::string(line.substr(at + 1));
    entry.directory = !fields[0].empty() && fields[0][0] == 'd';
    // Field 4 is the size; a size that is not a number gives 0 instead of dropping the line.
    entry.size = parseFtpSize(fields[4]).value_or(0);
    if (!namesAFile(entry.name)) return std::nullopt;
    return entry;
}

}  // namespace

std::optional<std::int64_t> parseFtpSize(std::string_view v) {
    // At most 18 digits keeps n below 10^18, well under the int64 maximum, so n * 10 + digit
    // cannot overflow; an empty text gives nullopt.
    if (v.empty() || v.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<FtpEntry> parseMachineListLine(std::string_view line) {
    // The facts end at the first space and the name is everything after it, so a name containing
    // spaces survives; a fact without "=" is ignored and keys are compared case-insensitively.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    FtpEntry entry;
    entry.name = std::string(line.substr(space + 1));
    bool dotEntry = false;
    for (std::string_view fact : splitText(line.substr(0, space), ';')) {
        const std::size_t eq = fact.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = toLowerAscii(fact.substr(0, eq));
        const std::string_view value = fact.substr(eq + 1);
        if (key == "type") {
            const std::string type = toLowerAscii(value);
            // "cdir" and "pdir" mark the folder itself and its parent; they are dropped below even
            // when the server gives them a name other than "." or "..".
            entry.directory = type == "dir" || type == "cdir" || type == "pdir";
            dotEntry = type == "cdir" || type == "pdir";
        } else if (key == "size") {
            entry.size = parseFtpSize(value).value_or(0);
        } else if (key == "modify") {
            entry.modified = parseModifyFact(value);
        }
    }
    if (dotEntry || !namesAFile(entry.name)) return std::nullopt;
    return entry;
}

std::vector<FtpEntry> parseFtpListing(std::string_view body, bool machineForm) {
    std::vector<FtpEntry> entries;
    for (std::string_view line : splitText(body, '\n')) {
        const std::string_view text = trimLineEnd(line);
        if (text.empty()) continue;
        // One parser is used for the whole body; a line in the other form fails to parse and is
        // skipped.
        auto entry = machineForm ? parseMachineListLine(text) : parseUnixLine(text);
        if (entry) entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace zan_pos::platform

/*
 * Reads and writes single values of sectioned key=value settings files. Both read and write load
 * the whole file through readLines, then find the section and key with sectionName and keyValue.
 * write edits the line list in memory and writes every line back with CRLF ends through
 * writeFileAtomically. A missing file reads as empty.
 */
#include "platform/files/settings.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "frame/text.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"

namespace zan_pos::platform {

namespace {

std::string_view trimSpace(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// False when there is no such file; a file that is there but cannot be read
// (a folder in its place, no permission, a read error) throws.
bool readLines(const std::filesystem::path& file, std::vector<std::string>& lines) {
    std::error_code ec;
    // Not-found is tested before the error code, so a missing file is reported as absent, never as
    // an error.
    const auto type = std::filesystem::status(file, ec).type();
    if (type == std::filesystem::file_type::not_found) return false;
    if (ec) throw std::system_error(ec, file.string());
    if (type == std::filesystem::file_type::directory)
        throw std::system_error(std::make_error_code(std::errc::is_a_directory), file.string());
    // errno is cleared so that a failed open reports its own cause; when the open set none, EACCES
    // is reported.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::system_error(errno ? errno : EACCES, std::generic_category(), file.string());
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // UTF-8 byte-order mark
        first = false;
        // Binary mode keeps the CR of CRLF lines, so it is dropped here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    if (in.bad()) throw std::system_error(std::make_error_code(std::errc::io_error), file.string());
    return true;
}

// "[name]" -> name; false for other lines.
bool sectionName(std::string_view line, std::string_view& name) {
    line = trimSpace(line);
    // Any line starting with '[' is a header, even without a closing ']'; then the rest of the
    // line is the name, so "[Net" names Net.
    if (line.empty() || line.front() != '[') return false;
    const auto close = line.find(']');
    name = trimSpace(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

bool keyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    line = trimSpace(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') return false;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = trimSpace(line.substr(0, eq));
    value = trimSpace(line.substr(eq + 1));
    return true;
}

// The value inside one pair of matching quotes, trimmed again: a quoted
// " Y " is the value Y.
std::string unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = trimSpace(v.substr(1, v.size() - 2));
    return std::string(v);
}

// The first `characters` characters of UTF-8 text; a character is never cut.
void keepCharacters(std::string& text, std::size_t characters) {
    // Counts lead bytes (any byte not of the form 10xxxxxx) and cuts before the first one past the
    // limit. Example: "héllo" (é is two bytes) kept to 3: leads sit at 0, 1, 3 and 4, so the text
    // is cut to 4 bytes, "hél".
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (seen++ == characters) {
            text.resize(i);
            return;
        }
    }
}

}  // namespace

std::filesystem::path Settings::componentFile() {
    return Paths::toHost(std::string(kFolder) + std::string(kFileName));
}

std::string Settings::read(const std::filesystem::path& file, std::string_view section, std::string_view key,
                           std::string_view defaultValue, std::size_t bufferSize) {
    std::string result(defaultValue);
    std::vector<std::string> lines;
    if (readLines(file, lines)) {
        bool inSection = false, sectionSeen = false;
        for (const auto& line : lines) {
            std::string_view name, k, v;
            if (sectionName(line, name)) {
                // The scan ends at the next header after the first match, so a repeated section is
                // never read.
                if (inSection) break;  // only the first matching section counts
                inSection = !sectionSeen && equalsNoCase(name, section);
                sectionSeen = sectionSeen || inSection;
            } else if (inSection && keyValue(line, k, v) && equalsNoCase(k, key)) {
                result = unquote(v);
                break;
            }
        }
    }
    // A zero buffer holds not even the NUL, so nothing is returned; bufferSize 1 gives an empty
    // text.
    if (bufferSize == 0) return {};
    keepCharacters(result, bufferSize - 1);
    return result;
}

void Settings::write(const std::filesystem::path& file, std::string_view section, std::string_view key,
                     std::string_view value) {
    std::vector<std::string> lines;
    readLines(file, lines);
    const std::string entry = std::string(key) + "=" + std::string(value);

    // insertAt is one past the last non-blank line of the matching section, so a new key lands
    // before the blank lines ahead of the next section; -2 marks an in-place replacement. Example:
    // [A], x=1, blank, [B] with key y gives insertAt 2 and the lines [A], x=1, y=..., blank, [B].
    std::ptrdiff_t sectionLine = -1, insertAt = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name, k, v;
        if (sectionName(lines[i], name)) {
            if (sectionLine >= 0) break;
            if (equalsNoCase(name, section)) sectionLine = static_cast<std::ptrdiff_t>(i);
        } else if (sectionLine >= 0 && keyValue(lines[i], k, v) && equalsNoCase(k, key)) {
            lines[i] = entry;
            insertAt = -2;
            break;
        }
        if (sectionLine >= 0 && !trimSpace(lines[i]).empty()) insertAt = static_cast<std::ptrdiff_t>(i) + 1;
    }
    if (sectionLine < 0) {
        // A missing section goes at the end, after one blank line unless the file is empty or
        // already ends with a blank line.
        if (!lines.empty() && !trimSpace(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    } else if (insertAt >= 0) {
        lines.insert(lines.begin() + insertAt, entry);
    }

    std::ostringstream out;
    for (const auto& line : lines) out << line << "\r\n";
    writeFileAtomically(file, out.str());
}

}  // namespace zan_pos::platform

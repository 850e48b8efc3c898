#include "platform/files/paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "frame/text.h"

namespace fs = std::filesystem;

namespace zan_pos::platform {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool hasDriveLetter(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

fs::path defaultDriveBase() {
    if (geteuid() == 0) return "/var/lib/zan_pos";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "zan_pos";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/zan_pos";
    return fs::temp_directory_path() / "zan_pos";
}

// A drive's root always exists on the workstation; its stand-in is made the
// first time it is needed, with each missing parent, readable by the owner
// only. A folder that cannot be made is left to the operation on it to report.
fs::path existingDriveFolder(fs::path folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return folder;
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) break;
    }
    return folder;
}

}  // namespace

fs::path Paths::driveRoot(char driveLetter) {
    const char letter = upperLetter(driveLetter);
    const std::string variable = std::string("ZAN_POS_DRIVE_") + letter;
    if (const char* configured = std::getenv(variable.c_str()); configured && *configured)
        return existingDriveFolder(fs::path(configured));
    return existingDriveFolder(defaultDriveBase() / std::string(1, letter));
}

fs::path Paths::matchEntry(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    const fs::path exact = folder / fs::path(std::string(name));
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return exact;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string entry = it->path().filename().string();
        if (equalsNoCase(entry, name)) return it->path();
    }
    return exact;
}

std::string Paths::join(std::string_view folder, std::string_view name) {
    std::string joined;
    joined.reserve(folder.size() + 1 + name.size());
    joined.append(folder).append(1, '\\').append(name);
    return joined;
}

fs::path Paths::toHost(std::string_view p) {
    fs::path root;
    std::string_view rest;
    if (!p.empty() && p[0] == '/') {
        // A host path is used as it is up to its first backslash: what
        // follows is a name the component appended (folder + "\" + name),
        // mapped like the tail of a Windows-style path under that folder.
        const std::size_t appended = p.find('\\');
        if (appended == std::string_view::npos) return fs::path(std::string(p));
        root = fs::path(std::string(p.substr(0, appended)));
        rest = p.substr(appended);
    } else if (hasDriveLetter(p)) {
        root = driveRoot(p[0]);
        rest = p.substr(2);
    } else if (!p.empty() && p[0] == '\\') {
        root = driveRoot('C');
        rest = p;
    } else {
        rest = p;  // relative to the working folder
    }

    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && isSeparator(rest[i])) ++i;
        std::size_t j = i;
        while (j < rest.size() && !isSeparator(rest[j])) ++j;
        if (j > i) {
            const std::string_view part = rest.substr(i, j - i);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (part != ".") {
                parts.emplace_back(part);
            }
        }
        i = j;
    }

    fs::path out = root;
    bool matching = true;
    for (const auto& part : parts) {
        if (matching) {
            const fs::path folder = out.empty() ? fs::path(".") : out;
            fs::path found = matchEntry(folder, part);
            std::error_code ec;
            if (!fs::exists(found, ec)) matching = false;
            out = out.empty() ? found.filename() : out / found.filename();
        } else {
            out /= part;
        }
    }
    return out;
}

}  // namespace zan_pos::platform

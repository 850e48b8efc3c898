/*
 * Reads the component's profile settings and lists and deletes files in folders. mtdReadIni looks
 * a file up in the settings folder and turns file errors into automation errors, and readSetting
 * reads the main settings file with the standard buffer size. mtdListFiles walks a folder, files
 * before subfolders, each level sorted case-insensitively. mtdPurgeFolder has
 * checkHousekeepingFolder accept the folder, then uses one flat listing to remove the files whose
 * names share the type's prefix.
 */
#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "frame/automation_error.h"
#include "central/housekeeping_folder.h"
#include "central/mdl_central.h"
#include "frame/text.h"
#include "central/working_folders.h"
#include "platform/files/paths.h"
#include "platform/files/settings.h"

namespace fs = std::filesystem;

namespace zan_pos {

using platform::Paths;
using platform::Settings;

std::string mtdReadIni(std::string_view strFileName, std::string_view strSection, std::string_view strKey,
                       std::string_view strDefault, std::int32_t intSize) {
    // A negative size is refused here because the size_t cast below would otherwise make it
    // enormous.
    if (intSize < 0) err::raise(err::kInvalidProcedureCall, "negative buffer size");
    const fs::path file = Paths::toHost(std::string(Settings::kFolder) + std::string(strFileName));
    // The profile reader fills a buffer of intSize blanks with the value and a
    // NUL; trimming the blanks and dropping that NUL leaves the value itself.
    try {
        return Settings::read(file, strSection, strKey, strDefault, static_cast<std::size_t>(intSize));
    } catch (const std::system_error& e) {
        err::raiseFileError(e.code(), file.string());
    }
}

std::string readSetting(std::string_view section, std::string_view key) {
    // The default is empty, so a missing key reads as an empty value.
    return mtdReadIni(Settings::kFileName, section, key, "", setting::kBufferSize);
}

namespace {

// Sorting by lower-cased name gives one order whatever order the directory returns, e.g. "a.log"
// before "B.log".
std::vector<fs::path> sortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return toLowerAscii(a.filename().string()) < toLowerAscii(b.filename().string());
    });
    return entries;
}

void collectFiles(const fs::path& folder, bool recurse, std::vector<std::string>& names) {
    const auto entries = sortedEntries(folder);
    for (const auto& p : entries)
        if (fs::is_regular_file(p)) names.push_back(p.filename().string());
    if (!recurse) return;
    for (const auto& p : entries)
        if (fs::is_directory(p) && !fs::is_symlink(p)) collectFiles(p, true, names);
}

}  // namespace

std::vector<std::string> mtdListFiles(std::string_view strFolder, bool blnRecurse) {
    // The list always starts with one empty name, which mtdPurgeFolder skips.
    std::vector<std::string> names{""};
    try {
        collectFiles(Paths::toHost(strFolder), blnRecurse, names);
    } catch (const fs::filesystem_error& e) {
        err::raiseFileError(e.code(), e.path1().string());
    }
    return names;
}

void mtdPurgeFolder(const Variant& vFolder, std::string_view strKeep, std::string_view strType) {
    const std::string folder = vFolder.toText();
    checkHousekeepingFolder(folder);
    // Only the first three characters of the type select files: "LOGARCHIVE" matches every name
    // starting with "LOG".
    const std::string_view typePrefix = strType.substr(0, std::min<std::size_t>(3, strType.size()));
    for (const std::string& name : mtdListFiles(folder, false)) {
        if (name.empty() || name == strKeep) continue;
        // The match is case-sensitive. An empty type gives an empty prefix that no non-empty name
        // matches, so nothing is deleted.
        if (std::string_view(name).substr(0, 3) != typePrefix) continue;
        const fs::path file = Paths::toHost(Paths::join(folder, name));
        // Read-only files are not forced: they stop the purge, as they would
        // on the workstation.
        struct stat st {};
        // A file counts as read-only when nobody has its write bit; files removed before it stay
        // removed, and a failed stat falls through to remove.
        if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 0222) == 0)
            err::raise(err::kPermissionDenied, file.string());
        try {
            fs::remove(file);
        } catch (const fs::filesystem_error& e) {
            err::raiseFileError(e.code(), e.path1().string());
        }
    }
}

}  // namespace zan_pos

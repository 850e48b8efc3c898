// Housekeeping of the reader's folders: old per-day archive folders of the
// upload folder, superseded downloads, sub-folders. Not gated; these members
// trap nothing, so a failure reaches the caller.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>

#include "frame/automation_error.h"
#include "central/housekeeping_folder.h"
#include "central/mdl_central.h"
#include "frame/text.h"
#include "central/working_folders.h"
#include "platform/files/paths.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"

namespace zan_pos {

namespace fs = std::filesystem;
using platform::Paths;

namespace {

using Day = std::chrono::sys_days;

std::optional<Day> makeDay(int year, int month, int day) {
    const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                          std::chrono::day(static_cast<unsigned>(day))};
    if (!ymd.ok()) return std::nullopt;
    return Day(ymd);
}

// The local calendar day of a point in time.
Day localDay(Date when) {
    const std::string text = formatDateTime(when);  // "DD/MM/YYYY HH:mm:ss"
    return *makeDay(std::stoi(text.substr(6, 4)), std::stoi(text.substr(3, 2)), std::stoi(text.substr(0, 2)));
}

// A folder name that reads as a date, day before month as the workstation's
// date settings have it: "dd-mm-yyyy" (the archive folders), also with "/"
// or "." and one-digit day or month, or "yyyy-mm-dd".
std::optional<Day> folderDate(std::string_view name) {
    int a = 0, b = 0, c = 0;
    char s1 = 0, s2 = 0;
    int consumed = 0;
    const std::string text(name);
    if (std::sscanf(text.c_str(), "%4d%c%2d%c%4d%n", &a, &s1, &b, &s2, &c, &consumed) != 5 ||
        consumed != static_cast<int>(text.size()) || s1 != s2 || (s1 != '-' && s1 != '/' && s1 != '.'))
        return std::nullopt;
    for (char ch : text)
        if (ch != s1 && (ch < '0' || ch > '9')) return std::nullopt;
    const std::string first = text.substr(0, text.find(s1));
    if (first.size() == 4) return makeDay(a, b, c);          // yyyy-mm-dd
    if (text.size() - text.rfind(s1) - 1 != 4) return std::nullopt;  // the year has four digits
    return makeDay(c, b, a);                                  // dd-mm-yyyy
}

// RETAINUPLOAD as a 16-bit whole number.
std::int16_t retainDays() {
    const std::string text(trimBlanks(readSetting(setting::kOctopusFile, setting::kRetainUpload)));
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    if (at == text.size()) err::raise(err::kTypeMismatch, "RETAINUPLOAD is not a whole number");
    long value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') err::raise(err::kTypeMismatch, "RETAINUPLOAD is not a whole number");
        value = value * 10 + (text[at] - '0');
        if (value > 32768) err::raise(err::kOverflow, "RETAINUPLOAD");
    }
    if (negative) value = -value;
    if (value > 32767) err::raise(err::kOverflow, "RETAINUPLOAD");
    return static_cast<std::int16_t>(value);
}

// Deletes a folder with everything in it, without forcing: a read-only file
// stops the deletion before anything is removed.
void deleteFolder(const fs::path& folder) {
    try {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            struct stat st {};
            if (::lstat(entry.path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) &&
                (st.st_mode & 0222) == 0)
                err::raise(err::kPermissionDenied, entry.path().string());
        }
        fs::remove_all(folder);
    } catch (const fs::filesystem_error& e) {
        err::raiseFileError(e.code(), e.path1().string());
    }
}

}  // namespace

Variant clsOctopus::mtdHouseKeepUploadFolder() {
    const Date now = platform::services().clock->now();
    const std::string folder = readSetting(setting::kOctopusFile, setting::kRwlUpload);
    const std::int16_t days = retainDays();
    // An empty setting would name the drive root: every folder there would go.
    checkHousekeepingFolder(folder);
    // Signed: -7 keeps the last seven days; a positive number puts the
    // cut-off in the future.
    const Day cutOff = localDay(now) + std::chrono::days(days);
    const std::string list = mtdListSubFolder(folder + "\\");
    for (std::string_view name : splitText(list, ',')) {
        const auto date = folderDate(name);
        if (date && *date > cutOff) continue;
        deleteFolder(Paths::toHost(folder + "\\" + std::string(name)));
    }
    return Variant();
}

Variant clsOctopus::mtdHouseKeepDownloadFolder(const std::string& strFilePath, const std::string& strFileName,
                                               const std::string& strFileType) {
    mtdPurgeFolder(Variant(strFilePath), strFileName, strFileType);
    return Variant();
}

Variant clsOctopus::mtdCreateFolder(const std::string& strFolderName) {
    const fs::path path = Paths::toHost(readSetting(setting::kOctopusFile, setting::kRwlUpload) + "\\" + strFolderName);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return Variant();
    if (!fs::create_directory(path, ec) && !fs::is_directory(path)) err::raiseFileError(ec, path.string());
    return Variant();
}

std::string clsOctopus::mtdListSubFolder(const std::string& strParentFolder) {
    const fs::path parent = Paths::toHost(strParentFolder);
    std::vector<std::string> names;
    try {
        for (const auto& entry : fs::directory_iterator(parent))
            if (entry.is_directory() && !entry.is_symlink()) names.push_back(entry.path().filename().string());
    } catch (const fs::filesystem_error& e) {
        err::raiseFileError(e.code(), e.path1().string());
    }
    // The enumeration order of the folder: by name, without regard to case.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return toLowerAscii(a) < toLowerAscii(b); });
    std::string list;
    for (const auto& name : names) {
        if (!list.empty()) list += ',';
        list += name;
    }
    return list;
}

}  // namespace zan_pos

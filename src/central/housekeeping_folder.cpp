/*
 * Decides whether housekeeping may delete files in a folder. The name is resolved on disk,
 * following links as far as the path exists. It is refused when blank, when it is a file-system or
 * drive root, or when it contains the activity-log folder, the folder named by the log setting, or
 * the settings folder. Each refusal raises invalid-procedure-call naming the folder and the
 * reason.
 */
#include "central/housekeeping_folder.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "frame/automation_error.h"
#include "central/mdl_central.h"
#include "frame/text.h"
#include "central/working_folders.h"
#include "platform/files/paths.h"
#include "platform/files/settings.h"

namespace zan_pos {

namespace fs = std::filesystem;
using platform::Paths;

namespace {

// The folder as it is on disk: links followed, "." and ".." resolved, as far
// as it exists.
fs::path onDisk(const fs::path& folder) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(folder, ec);
    // If resolving fails, the path is only normalised lexically, so the comparisons below can
    // still run.
    if (ec) resolved = folder.lexically_normal();
    // "/srv/up/" and "/srv/up" are one folder.
    if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
    return resolved;
}

// Compares whole path components, e.g. /srv holds /srv/up/logs and /srv itself, but /sr does not
// hold /srv.
bool holds(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *o != *i) return false;
    return true;
}

[[noreturn]] void refuse(std::string_view folder, std::string_view why) {
    err::raise(err::kInvalidProcedureCall,
               "housekeeping deletes nothing in \"" + std::string(folder) + "\": " + std::string(why));
}

}  // namespace

void checkHousekeepingFolder(std::string_view folder) {
    const std::string_view name = trimBlanks(folder);
    if (name.empty()) refuse(folder, "no folder is named");
    const fs::path host = onDisk(Paths::toHost(name));
    if (host == host.root_path()) refuse(folder, "it is the root of the file system");
    // A drive letter comes only from a Windows-style name such as D:\data; drive C is checked in
    // every case.
    const char driveLetter = name.size() >= 2 && name[1] == ':' ? name[0] : 'C';
    for (const char letter : {'C', driveLetter})
        if (host == onDisk(Paths::driveRoot(letter))) refuse(folder, "it is the root of a drive");

    // The component's own records and settings never go with housekeeping.
    const std::string logSetting(trimBlanks(readSetting(setting::kZanPos, setting::kRwlLog)));
    const struct {
        std::string_view folder;
        std::string_view what;
    } kept[] = {{folders::kActivityLogFolder, "it holds the log folder"},
                {logSetting, "it holds the log folder"},
                {platform::Settings::kFolder, "it holds the settings folder"}};
    for (const auto& k : kept)
        if (!k.folder.empty() && holds(host, onDisk(Paths::toHost(k.folder)))) refuse(folder, k.what);
}

}  // namespace zan_pos

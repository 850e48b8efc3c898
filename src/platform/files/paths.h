#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zan_pos::platform {

// Maps the Windows-style paths of the settings and of the component
// ("C:\DOV\Log\SD.Log", "\SD.Log") onto the host file system:
//  - drive X: (and a path that starts at the root, "\...") goes to the folder
//    in env ZAN_POS_DRIVE_X (default /var/lib/zan_pos/X for root, else
//    $XDG_DATA_HOME/zan_pos/X);
//  - "\" and "/" both separate components; "." is dropped and ".." never
//    climbs above the drive folder;
//  - each component that exists is matched without regard to case, so
//    "SD.Log" finds an existing "SD.log";
//  - a POSIX absolute path ("/srv/dov") is used as it is up to its first
//    "\"; the names after it are ones the component appended to a folder
//    setting (join below) and are mapped as under a drive, with the folder
//    as their floor. (A host folder whose own name holds a "\" cannot be
//    used as a folder setting.)
class Paths {
public:
    static std::filesystem::path driveRoot(char driveLetter = 'C');
    static std::filesystem::path toHost(std::string_view windowsPath);

    // `folder` + "\" + `name`: the form in which the component names a file
    // in a folder setting, whatever form that setting has.
    static std::string join(std::string_view folder, std::string_view name);

    // The existing entry of `folder` whose name matches `name` without regard
    // to case (the exact name first); `name` itself when there is none.
    static std::filesystem::path matchEntry(const std::filesystem::path& folder, std::string_view name);
};

}  // namespace zan_pos::platform

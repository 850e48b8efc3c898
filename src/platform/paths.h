#pragma once

#include <filesystem>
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
//  - a POSIX absolute path ("/srv/dov") is used as it is.
class Paths {
public:
    static std::filesystem::path driveRoot(char driveLetter = 'C');
    static std::filesystem::path toHost(std::string_view windowsPath);

    // The existing entry of `folder` whose name matches `name` without regard
    // to case (the exact name first); `name` itself when there is none.
    static std::filesystem::path matchEntry(const std::filesystem::path& folder, std::string_view name);
};

}  // namespace zan_pos::platform

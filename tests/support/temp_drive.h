#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_env.h"

namespace zan_pos::test {

// A fresh folder standing for drive C for the lifetime of the object
// (ZAN_POS_DRIVE_C points at it; the previous value comes back afterwards).
class TempDrive {
public:
    TempDrive();
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // root / "DOV/Log/SD.log" for "DOV/Log/SD.log" (forward slashes).
    std::filesystem::path path(std::string_view relative) const;

    // Creates C:\DOV and the standard folders under it.
    void makeWorkingFolders() const;
    // Writes C:\DOV\ZAN_POS\setting.ini (creating its folder).
    void writeSettings(std::string_view content) const;
    void writeFile(std::string_view relative, std::string_view content) const;
    std::string readFile(std::string_view relative) const;
    bool exists(std::string_view relative) const;
    // The names in a folder of the drive, sorted.
    std::vector<std::string> names(std::string_view relative) const;

    // The lines (without CR LF) of today's "API_" or "NET_" log in C:\DOV\Log.
    std::vector<std::string> logLines(std::string_view prefix = "API_") const;
    // Every line of every file under C:\DOV\Log, whatever its name or date,
    // as "file name: line"; for checking that nothing was logged at all.
    std::vector<std::string> everyLogLine() const;

private:
    std::filesystem::path root_;
    ScopedEnv driveVariable_;
};

}  // namespace zan_pos::test

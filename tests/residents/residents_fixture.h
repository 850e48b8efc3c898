#pragma once

// What the resident look-up tests share: the sample database built from
// data/residents, a configured access key for password tokens, and the
// settings of [HABITRA_SETTINGS].

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_environment.h"

namespace zan_pos::test {

// data/residents of the source tree.
std::filesystem::path sampleDataDir();
std::string readBinaryFile(const std::filesystem::path& file);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};
// Runs argv[0] (found on PATH) and waits for it.
CommandResult runCommand(const std::vector<std::string>& argv);

// A test environment with the access key configured, the photo folder
// C:\DOV\Photo made, and the sample database built as an SQLite file.
class ResidentsEnvironment {
public:
    ResidentsEnvironment();

    // A password token for `plain`, as the front end hands it over.
    std::string token(const std::string& plain) const;
    // Writes setting.ini: the access section, ImagePath and the given
    // [HABITRA_SETTINGS] lines.
    void writeHabitraSettings(const std::string& extraLines = "") const;
    // Runs SQL on the SQLite file through the sqlite3 shell.
    void sqlite(const std::string& sql) const;

    TestEnvironment env;
    std::filesystem::path databaseFile;
    std::filesystem::path photoFolder;
};

}  // namespace zan_pos::test

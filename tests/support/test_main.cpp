// The main() of every test program. The suite owns its environment: whatever
// the shell that started it says, the tests see the built simulated reader
// and zanpos, no operator, UTC, and nothing of a working counter — no printer,
// no reader library, no drive folder, no print scheduler, no proxy. A test
// that needs one of those sets it for itself through a ScopedEnv.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

// Fontconfig keeps its configuration and font patterns for the life of the
// process once text has been laid out; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Names that steer a working counter or the way it reaches the network and
// its printers. Every ZAN_POS_ variable counts as one too.
constexpr std::string_view kCounterVariables[] = {
    "CUPS_SERVER", "PRINTER",   "LPDEST",      "http_proxy", "https_proxy", "ftp_proxy", "all_proxy",
    "no_proxy",    "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY",  "ALL_PROXY",   "NO_PROXY",
};

void clearCounterVariables() {
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool counter = name.starts_with("ZAN_POS_");
        for (std::string_view v : kCounterVariables) counter = counter || name == v;
        if (counter) names.emplace_back(name);
    }
    for (const auto& name : names) ::unsetenv(name.c_str());
}

// Without a drive variable the component falls back to the machine's own
// drive folders (a counter's data). Every drive letter points into a scratch
// folder of this run instead; a test's TempDrive replaces C.
std::filesystem::path fenceDrives() {
    const auto scratch =
        std::filesystem::temp_directory_path() / ("zan_pos_tests." + std::to_string(::getpid()));
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        ::setenv((std::string("ZAN_POS_DRIVE_") + letter).c_str(), (scratch / std::string(1, letter)).c_str(), 1);
    return scratch;
}

}  // namespace

int main(int argc, char** argv) {
    clearCounterVariables();
    const auto scratchDrives = fenceDrives();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("ZAN_POS_DIALOGS", "unattended", 1);
    ::setenv("ZAN_POS_READER_LIB", ZAN_POS_TEST_READER_LIB, 1);
    ::setenv("ZAN_POS_ZANPOS", ZAN_POS_TEST_ZANPOS, 1);
    ::setenv("ZAN_POS_FIXTURES", ZAN_POS_TEST_FIXTURES, 1);
    ::setenv("ZAN_POS_SHARED_DATA", ZAN_POS_TEST_SHARED_DATA, 1);
    ::setenv("ZAN_POS_SOURCE_DIR", ZAN_POS_TEST_SOURCE_DIR, 1);
    ::setenv("ZAN_POS_CMAKE", ZAN_POS_TEST_CMAKE, 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(scratchDrives, ignored);
    return result;
}

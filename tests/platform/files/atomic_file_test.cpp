// Replacing a file whole, also when the writer is killed while it writes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/files/atomic_file.h"
#include "support/temp_drive.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;

// The names are sorted so that the comparison does not depend on the order in which the directory
// lists them.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Binary mode keeps the "\r\n" bytes as written.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AtomicFile, AReplacementKeepsTheModeAndLeavesNothingElse) {
    test::TempDrive drive;
    const fs::path file = drive.path("SD.log");
    platform::writeFileAtomically(file, "first\r\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
    fs::permissions(file, fs::perms(0600));
    platform::writeFileAtomically(file, "second\r\n");
    EXPECT_EQ(contentOf(file), "second\r\n");
    // A replacement takes the mode of the file it replaces, 0600 here, not the 0644 of a new file.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    // Only the target remains, so no temporary file was left beside it.
    EXPECT_EQ(entries(drive.root()), (std::vector<std::string>{"SD.log"}));

    // A folder that does not exist: an error, and nothing is made.
    EXPECT_THROW(platform::writeFileAtomically(drive.path("missing/SD.log"), "x"), std::system_error);
}

TEST(AtomicFile, AWriterKilledWhileWritingLeavesOneWholeFileAndNoLitter) {
    test::TempDrive drive;
    const fs::path file = drive.path("SD.log");
    constexpr std::size_t kSize = 4 << 20;  // long enough to be killed while writing
    // The seed goes into each failure message so that a failing run's kill times can be repeated.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    for (int kill = 0; kill < 5; ++kill) {
        const pid_t pid = ::fork();
        // The child rewrites the file forever, each time with a different single letter cycling
        // from a to z, and only SIGKILL ends it.
        if (pid == 0) {
            for (char c = 'a';; c = c == 'z' ? 'a' : static_cast<char>(c + 1))
                platform::writeFileAtomically(file, std::string(kSize, c));
        }
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The kill comes only after a first write has finished, so there is always a file to
        // check.
        while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!fs::exists(file)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            FAIL() << "the writer made no file within 30 s";
        }
        // The wait of 0 to 60 ms makes the kill land at a random point in some later write.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        const std::string content = contentOf(file);
        ASSERT_EQ(content.size(), kSize) << "seed " << seed;
        // The file must be a whole 4 MiB of one letter: each write landed completely or not at
        // all, never mixed.
        EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos) << "one write's content only";
        // Even a killed write leaves no temporary file behind.
        EXPECT_EQ(entries(drive.root()), (std::vector<std::string>{"SD.log"})) << "seed " << seed;
    }
}

}  // namespace
}  // namespace zan_pos

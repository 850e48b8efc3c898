/*
 * Helpers shared by the resident tests. They find the sample data from an environment variable,
 * read files whole, and run a program with its stdout and stderr captured in one text.
 * ResidentsEnvironment prepares the test drive: a key file, a photo folder, a SQLite sample
 * database built by a script, and a settings file. token encrypts a password with the same key
 * password the key file holds, so a password passed to mtdInitDB as a token can be decrypted with
 * that key file.
 */
#include "residents/residents_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/crypto/password_cipher.h"

extern char** environ;

namespace zan_pos::test {

namespace fs = std::filesystem;

namespace {
// Written into access.key and used by token, so both sides share it.
constexpr const char* kKeyPassword = "residents-key-password";
// A low iteration count keeps each encryption quick in tests.
constexpr std::uint32_t kFastIterations = 1000;
}  // namespace

fs::path sampleDataDir() {
    const char* fixtures = std::getenv("ZAN_POS_FIXTURES");
    if (!fixtures) throw std::runtime_error("ZAN_POS_FIXTURES is not set");
    // Goes two levels up from the variable's path: "/x/tests/fixtures" gives "/x/data/residents".
    return fs::path(fixtures).parent_path().parent_path() / "data" / "residents";
}

std::string readBinaryFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

CommandResult runCommand(const std::vector<std::string>& argv) {
    // Output goes to an unlinked temporary file rather than a pipe, so the child cannot stall on a
    // full pipe while this process waits. The file vanishes when it is closed.
    char outName[] = "/tmp/zan_pos_cmd_XXXXXX";
    const int out = ::mkstemp(outName);
    if (out < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(outName);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is /dev/null, so a program asking for input reads end of file. stdout and stderr both
    // land in the one file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    std::vector<char*> args;
    // posix_spawnp takes non-const char pointers, so the arguments are copied into strings this
    // function owns.
    std::vector<std::string> store(argv);
    for (auto& a : store) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH, so bare names such as "psql" work.
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ::close(out);
        throw std::runtime_error("cannot run " + argv[0]);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    CommandResult result;
    // A child killed by a signal reports 128 plus the signal number; SIGKILL, for example, gives
    // 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::lseek(out, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out);
    return result;
}

ResidentsEnvironment::ResidentsEnvironment() {
    env.drive.writeFile("DOV/ZAN_POS/access.key", std::string(kKeyPassword) + "\n");
    fs::permissions(env.drive.path("DOV/ZAN_POS/access.key"), fs::perms::owner_read | fs::perms::owner_write);
    photoFolder = env.drive.path("DOV/Photo");
    fs::create_directories(photoFolder);
    // The SQLite sample database sits at the drive root.
    databaseFile = env.drive.root() / "residents.db";
    const CommandResult built = runCommand({(sampleDataDir() / "build-sqlite").string(), databaseFile.string()});
    if (built.exitCode != 0) throw std::runtime_error("build-sqlite failed: " + built.output);
    // Writes the settings with no extra lines, which is the form the SQLite runs of the look-ups
    // use.
    writeHabitraSettings();
}

std::string ResidentsEnvironment::token(const std::string& plain) const {
    return platform::PasswordCipher::encrypt(plain, kKeyPassword, kFastIterations);
}

// Replaces the whole file each time; extraLines follow ImagePath inside [HABITRA_SETTINGS].
void ResidentsEnvironment::writeHabitraSettings(const std::string& extraLines) const {
    env.drive.writeSettings("[ACCESS]\nKeyFile=C:\\DOV\\ZAN_POS\\access.key\n\n[HABITRA_SETTINGS]\n"
                            "ImagePath=C:\\DOV\\Photo\n" +
                            extraLines);
}

void ResidentsEnvironment::sqlite(const std::string& sql) const {
    // -bail stops at the first failing statement, which makes the exit code non-zero.
    const CommandResult r = runCommand({"sqlite3", "-bail", databaseFile.string(), sql});
    if (r.exitCode != 0) throw std::runtime_error("sqlite3 failed: " + r.output);
}

}  // namespace zan_pos::test

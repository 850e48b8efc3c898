// zanpos token: sets up access authorisation and makes tokens.
//
//   zanpos token init        creates the key file (mode 0600) with a fresh
//                            decryption password and records KeyFile and a
//                            fresh ExpectedText in [ACCESS] of setting.ini
//   zanpos token passphrase  stores the hash of a pass phrase as PassPhraseHash
//   zanpos token encrypt     prints the token of a text (a server password)
//   zanpos token access      prints the token that authorises clsOctopus
//
// Secrets come from standard input (its first line), or from a prompt with
// echo off when standard input is a terminal; never from the command line.
// Nothing secret is printed except inside a token.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "cli/commands.h"
#include "cli/secret_input.h"
#include "platform/crypto/password_cipher.h"
#include "platform/files/paths.h"
#include "platform/files/settings.h"

namespace fs = std::filesystem;

namespace zan_pos::cli {

namespace {

using platform::AccessSecrets;
using platform::PassPhraseHash;
using platform::PasswordCipher;
using platform::Settings;
namespace access = platform::access;

constexpr std::size_t kFreshSecretBytes = 32;
fs::path settingsFile() {
    const fs::path file = Settings::componentFile();
    fs::create_directories(file.parent_path());
    return file;
}

std::string configuredKeyFile() {
    const std::string configured = AccessSecrets::setting(access::kKeyFile);
    if (configured.empty())
        throw std::runtime_error("KeyFile is not set in [ACCESS] of setting.ini (run: zanpos token init)");
    return configured;
}

void writeAll(int fd, const std::string& text, const fs::path& file) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot write the key file " + file.string() + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

// Creates the key file, never replacing one: O_EXCL, owner-only from birth.
void createKeyFile(const fs::path& file, const std::string& password) {
    fs::create_directories(file.parent_path());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            throw std::runtime_error("the key file " + file.string() +
                                     " already exists; it is not overwritten (remove it first to start afresh, "
                                     "which invalidates every token made with it)");
        throw std::runtime_error("cannot create the key file " + file.string() + ": " + std::strerror(errno));
    }
    try {
        if (::fchmod(fd, 0600) != 0) throw std::runtime_error("cannot set the mode of " + file.string());
        Secret line{password + "\n"};
        writeAll(fd, line.text, file);
        if (::fsync(fd) != 0) throw std::runtime_error("cannot flush the key file " + file.string());
    } catch (...) {
        ::close(fd);
        ::unlink(file.c_str());
        throw;
    }
    ::close(fd);
}

int runInit() {
    std::string keyFileSetting = AccessSecrets::setting(access::kKeyFile);
    if (keyFileSetting.empty()) keyFileSetting = std::string(access::kDefaultKeyFile);
    const fs::path keyFile = platform::Paths::toHost(keyFileSetting);

    Secret password{platform::randomToken(kFreshSecretBytes)};
    const std::string expected = platform::randomToken(kFreshSecretBytes);
    const fs::path settings = settingsFile();
    createKeyFile(keyFile, password.text);
    try {
        Settings::write(settings, access::kSection, access::kKeyFile, keyFileSetting);
        Settings::write(settings, access::kSection, access::kExpectedText, expected);
    } catch (...) {
        // Without its settings the key file is of no use; leave nothing behind.
        ::unlink(keyFile.c_str());
        throw;
    }
    std::cout << "created the key file " << keyFile.string() << "\n"
              << "recorded KeyFile and ExpectedText in [ACCESS] of " << settings.string() << "\n";
    return 0;
}

int runPassphrase() {
    Secret phrase;
    readSecret("pass phrase", true, phrase);
    if (phrase.text.empty()) throw std::runtime_error("an empty pass phrase is not accepted");
    const fs::path settings = settingsFile();
    Settings::write(settings, access::kSection, access::kPassPhraseHash, PassPhraseHash::make(phrase.text));
    std::cout << "stored the pass phrase hash as PassPhraseHash in [ACCESS] of " << settings.string() << "\n";
    return 0;
}

int runEncrypt() {
    Secret password{AccessSecrets::readKeyFile(platform::Paths::toHost(configuredKeyFile()))};
    Secret text;
    readSecret("text to encrypt", false, text);
    if (text.text.empty()) throw std::runtime_error("an empty text is not encrypted");
    std::cout << PasswordCipher::encrypt(text.text, password.text) << "\n";
    return 0;
}

int runAccess() {
    Secret password{AccessSecrets::readKeyFile(platform::Paths::toHost(configuredKeyFile()))};
    Secret expected{AccessSecrets::setting(access::kExpectedText)};
    if (expected.text.empty())
        throw std::runtime_error("ExpectedText is not set in [ACCESS] of setting.ini (run: zanpos token init)");
    std::cout << PasswordCipher::encrypt(expected.text, password.text) << "\n";
    return 0;
}

}  // namespace

namespace {

class TokenCommand final : public Command {
public:
    TokenCommand() : Command("token", "sets up access authorisation; secrets are read from standard input") {
        addUsage("zanpos token init|passphrase|encrypt|access");
        app_.add_option("ACTION", action_,
                        "init: create the key file and record KeyFile and ExpectedText in setting.ini; "
                        "passphrase: read a pass phrase and store its hash as PassPhraseHash; "
                        "encrypt: read a text and print its token; "
                        "access: print the token that authorises the card terminal")
            ->required()
            ->check(CLI::IsMember({"init", "passphrase", "encrypt", "access"}));
    }

    int run() override {
        try {
            if (action_ == "init") return runInit();
            if (action_ == "passphrase") return runPassphrase();
            if (action_ == "encrypt") return runEncrypt();
            return runAccess();
        } catch (const std::exception& e) {
            std::cerr << "zanpos token " << action_ << ": " << e.what() << "\n";
            return 1;
        }
    }

private:
    std::string action_;
};

}  // namespace

std::unique_ptr<Command> makeTokenCommand() { return std::make_unique<TokenCommand>(); }

}  // namespace zan_pos::cli

#pragma once

// A card terminal on a temporary drive with a scripted reader, operator and
// clock, and access secrets configured with a cheap key derivation so that
// authorising stays fast.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "platform/crypto/password_cipher.h"
#include "reader/cls_octopus.h"
#include "support/test_environment.h"

namespace zan_pos::test {

inline constexpr std::uint32_t kFastIterations = 1000;
inline constexpr const char* kPassPhrase = "open sesame, counter 3";
inline constexpr const char* kDecryptionPassword = "k3y-file-password-0123456789-abcdefghijklmnopqrstuvwxyz";
inline constexpr const char* kExpectedText = "expected-plaintext-0123456789-abcdefghijklmnopqrstuvwxyz";
inline constexpr const char* kKeyFileSetting = "C:\\DOV\\ZAN_POS\\access.key";
inline constexpr const char* kKeyFileRelative = "DOV/ZAN_POS/access.key";

// Writes [ACCESS] of setting.ini and a 0600 key file. `extra` is appended to
// the settings (other sections).
inline void configureAccess(const TempDrive& drive, const std::string& extra = {}) {
    drive.writeSettings("[ACCESS]\nPassPhraseHash=" + platform::PassPhraseHash::make(kPassPhrase, kFastIterations) +
                        "\nKeyFile=" + kKeyFileSetting + "\nExpectedText=" + kExpectedText + "\n" + extra);
    drive.writeFile(kKeyFileRelative, std::string(kDecryptionPassword) + "\n");
    std::filesystem::permissions(drive.path(kKeyFileRelative), std::filesystem::perms::owner_read |
                                                                    std::filesystem::perms::owner_write);
}

// A token of `text` under the configured decryption password.
inline std::string tokenFor(const std::string& text) {
    return platform::PasswordCipher::encrypt(text, kDecryptionPassword, kFastIterations);
}

class OctopusTest : public ::testing::Test {
protected:
    OctopusTest() { configureAccess(env.drive); }

    // Authorises the terminal and forgets the calls and boxes that took.
    void authorise() {
        ASSERT_TRUE(octopus->mtdAuthorise(kPassPhrase));
        env.reader->clearCalls();
    }

    std::vector<std::string> apiLog() const { return env.drive.logLines("API_"); }
    const std::vector<platform::MessageBox>& boxes() const { return env.dialogs->shown(); }

    // Calls a member by name as a late-bound caller does.
    Variant call(const std::string& member, std::vector<Variant> args = {}) { return object->invoke(member, args); }

    TestEnvironment env;
    ObjectPtr object = createObject("ZAN_POS.clsOctopus");
    std::shared_ptr<clsOctopus> octopus = std::dynamic_pointer_cast<clsOctopus>(object);
};

}  // namespace zan_pos::test

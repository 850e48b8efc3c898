#pragma once

// Password-based encryption of short texts (access tokens, server and
// database passwords), the pass-phrase hash, and the access secrets the
// component reads from its settings. Built on OpenSSL libcrypto.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zan_pos::platform {

// A token is the text
//
//     "zp1:" + base64( version | iterations | salt | nonce | ciphertext | tag )
//
// with version one byte (1), iterations four bytes big-endian, salt 16 random
// bytes, nonce 12 random bytes, the ciphertext as long as the plaintext, and
// the 16-byte authentication tag. The key is PBKDF2-HMAC-SHA256(password,
// salt, iterations), 32 bytes; the cipher AES-256-GCM with the nine header
// bytes (version, iterations) and the salt as additional authenticated data,
// so no part of a token can be changed without decryption failing.
class PasswordCipher {
public:
    static constexpr std::string_view kPrefix = "zp1:";
    static constexpr std::uint8_t kVersion = 1;
    static constexpr std::uint32_t kDefaultIterations = 600'000;
    // A token asking for more work than this is refused unread: a hostile
    // token must not keep the caller busy for minutes.
    static constexpr std::uint32_t kMaxIterations = 5'000'000;

    // Throws std::invalid_argument for an iteration count of 0 or above the
    // maximum, std::runtime_error when the crypto library fails.
    static std::string encrypt(std::string_view plaintext, std::string_view password,
                               std::uint32_t iterations = kDefaultIterations);

    // The plaintext; nullopt for a wrong password and for a token that is
    // malformed, truncated, tampered with or too costly.
    static std::optional<std::string> decrypt(std::string_view token, std::string_view password);

    // As decrypt(), but the derived key is kept in memory for the rest of
    // the process (never on disk), for tokens of the same salt under the
    // same password from the same source (the key file's path): the costly
    // key derivation runs once per token and process.
    static std::optional<std::string> decryptRemembered(std::string_view token, std::string_view password,
                                                        std::string_view passwordSource);

    // How many key derivations this process has run (a diagnostic).
    static std::uint64_t keyDerivations();
};

// A stored pass phrase: "zph1:" + iterations (decimal) + ":" + base64(salt)
// + ":" + base64(PBKDF2-HMAC-SHA256(phrase, salt, iterations, 32 bytes)).
// Compared in constant time; the phrase itself is never stored.
class PassPhraseHash {
public:
    static constexpr std::string_view kPrefix = "zph1:";

    static std::string make(std::string_view phrase,
                            std::uint32_t iterations = PasswordCipher::kDefaultIterations);
    // False for a different phrase and for a malformed or too costly hash.
    static bool matches(std::string_view storedHash, std::string_view phrase);
};

// Random bytes from the crypto library's generator, as unpadded base64url
// text (letters, digits, "-" and "_"): fresh passwords and plaintexts.
std::string randomToken(std::size_t bytes);

// Constant-time comparison of two texts (their lengths are not secret).
bool equalSecrets(std::string_view a, std::string_view b);

// Overwrites a secret held in memory before it is released.
void wipeSecret(std::string& secret);

// Section [ACCESS] of setting.ini: where the access secrets live. Their values
// are longer than the standard 49-character settings buffer allows.
namespace access {
inline constexpr std::string_view kSection = "ACCESS";
inline constexpr std::string_view kPassPhraseHash = "PassPhraseHash";
inline constexpr std::string_view kKeyFile = "KeyFile";
inline constexpr std::string_view kExpectedText = "ExpectedText";
inline constexpr std::size_t kBufferSize = 1024;
// Where `zanpos token init` puts the key file unless KeyFile names another.
inline constexpr std::string_view kDefaultKeyFile = "C:\\DOV\\ZAN_POS\\access.key";
}  // namespace access

// The configured access secrets. Each look-up reads the settings afresh; a
// missing or unusable secret is simply absent, which makes the path that
// needs it fail.
class AccessSecrets {
public:
    // A value of section [ACCESS] ("" when missing).
    static std::string setting(std::string_view key);
    // KeyFile mapped onto the host; nullopt when the setting is empty.
    static std::optional<std::filesystem::path> keyFilePath();

    // The first line of a key file. Throws std::runtime_error (naming the
    // file, never its content) when it cannot be read, is not a regular
    // file, is readable or writable by group or other users, or is empty.
    static std::string readKeyFile(const std::filesystem::path& file);

    // The decryption password from the configured key file.
    static std::optional<std::string> decryptionPassword();
    // `token` decrypted with the configured decryption password.
    static std::optional<std::string> decrypt(std::string_view token);
    // Whether `candidate` is the configured pass phrase.
    static bool isPassPhrase(std::string_view candidate);
    // Whether `plaintext` is the configured expected text.
    static bool isExpectedText(std::string_view plaintext);
};

}  // namespace zan_pos::platform

/*
 * Tests the password token cipher, the pass-phrase hash, the key-file checks of AccessSecrets and
 * how authorisation gates the terminal object. `rebuild` decodes a token's base64 body into raw
 * bytes, lets a case change them and encodes them again, so each field can be tampered with while
 * the text stays well-formed. The AccessSecrets and Authorise fixtures first write the ACCESS
 * settings and a key file readable only by its owner. Each test then checks that a wrong, changed
 * or missing secret fails quietly and that no secret reaches a log or the settings file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/crypto/password_cipher.h"
#include "platform/files/settings.h"
#include "reader/octopus_fixture.h"

namespace zan_pos {
namespace {

using platform::AccessSecrets;
using platform::PassPhraseHash;
using platform::PasswordCipher;
namespace fs = std::filesystem;

// The same iteration count `test::tokenFor` uses, so tokens made here and by the fixture cost
// equally little to derive.
constexpr std::uint32_t kFast = test::kFastIterations;

// The token's bytes, to tamper with: "zp1:" + base64.
std::string rebuild(const std::string& token, const std::function<void(std::string&)>& change) {
    // Decode the base64 body by hand into bytes, change them, encode again.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Skips the four-character prefix without checking it; `bits` counts the decoded bits still
    // waiting in `value`.
    std::string body = token.substr(4), bytes;
    int bits = 0, value = 0;
    for (char c : body) {
        // Padding ends the body, so anything after the first '=' is ignored.
        if (c == '=') break;
        // Each base64 character adds six bits at the bottom of `value`.
        value = (value << 6) | static_cast<int>(alphabet.find(c));
        bits += 6;
        // Once eight bits are pending, the top eight of them form the next byte. For example,
        // after two characters 12 bits wait, `bits` drops to 4 and the byte is bits 11 to 4 of
        // `value`.
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    // The change edits the raw bytes in place and may also shorten or lengthen them.
    change(bytes);
    std::string out;
    // Packs up to three bytes into a 24-bit `n`, taking absent trailing bytes as zero, and emits
    // four characters per group.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        // A group of two bytes ends in one '=', a group of one byte in two, so the length
        // round-trips.
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return "zp1:" + out;
}

// A token must start with "zp1:", must not show its plaintext and must open only with the password
// it was made with. A wrong or empty password gives nullopt.
TEST(PasswordCipher, ATokenOpensOnlyWithItsPassword) {
    const std::string token = PasswordCipher::encrypt("ftp-secret ümlaut", "right password", kFast);
    // `rfind(…, 0) == 0` holds only when the prefix sits at position 0.
    EXPECT_EQ(token.rfind("zp1:", 0), 0u);
    EXPECT_EQ(token.find("ftp-secret"), std::string::npos);
    EXPECT_EQ(PasswordCipher::decrypt(token, "right password"), "ftp-secret ümlaut");
    EXPECT_EQ(PasswordCipher::decrypt(token, "wrong password"), std::nullopt);
    EXPECT_EQ(PasswordCipher::decrypt(token, ""), std::nullopt);
    // Fresh salt and nonce: the same text never gives the same token.
    EXPECT_NE(PasswordCipher::encrypt("x", "p", kFast), PasswordCipher::encrypt("x", "p", kFast));
    // Empty plaintext decrypts to an empty string, not nullopt, so empty text and a failed
    // decryption stay distinct.
    EXPECT_EQ(PasswordCipher::decrypt(PasswordCipher::encrypt("", "p", kFast), "p"), "");
}

// Changes one field of a valid token at a time and expects decryption to fail each time.
TEST(PasswordCipher, EveryChangedOrMissingPartIsDetected) {
    const std::string token = PasswordCipher::encrypt("the plaintext", "pw", kFast);
    // Byte offsets: version 0, iterations 1-4, salt 5-20, nonce 21-32, text, tag (last 16).
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
    };
    // The offsets follow the layout above. Byte 4 is the last iteration byte, 10 lies in the salt,
    // 25 in the nonce, and 34 is the second byte of the 13-byte text that starts at 33. Resizing
    // to 20 cuts into the salt.
    const Case cases[] = {
        {"version", [](std::string& b) { b[0] = 2; }},
        {"iterations", [](std::string& b) { b[4] ^= 1; }},
        {"salt", [](std::string& b) { b[10] ^= 0x40; }},
        {"nonce", [](std::string& b) { b[25] ^= 1; }},
        {"ciphertext", [](std::string& b) { b[34] ^= 1; }},
        {"tag", [](std::string& b) { b.back() ^= 0x80; }},
        {"truncated tag", [](std::string& b) { b.pop_back(); }},
        {"header only", [](std::string& b) { b.resize(20); }},
        {"extra byte", [](std::string& b) { b.push_back('x'); }},
    };
    // Each tampered token is rebuilt with valid base64, so only the cipher's own checks can catch
    // it.
    for (const auto& c : cases) EXPECT_EQ(PasswordCipher::decrypt(rebuild(token, c.change), "pw"), std::nullopt) << c.what;

    // Textual damage: empty text, the bare prefix, a wrong prefix, a cut or over-padded body, a
    // missing prefix, characters outside the alphabet and a trailing space.
    for (const std::string& text : {std::string(), std::string("zp1:"), std::string("zp2:") + token.substr(4),
                                    token.substr(0, token.size() - 4), token + "=", token.substr(4),
                                    std::string("zp1:!!!!"), token + " "})
        EXPECT_EQ(PasswordCipher::decrypt(text, "pw"), std::nullopt) << text;
}

TEST(PasswordCipher, ATokenAskingForTooMuchWorkIsRefusedUnread) {
    // Iteration count 0xFFFFFFFF: decrypting it would take hours; it must be
    // refused before any key derivation.
    const std::string hostile = rebuild(PasswordCipher::encrypt("x", "pw", kFast), [](std::string& b) {
        // Bytes 1 to 4 hold the iteration count; setting all four to 0xFF makes it 0xFFFFFFFF.
        for (int i = 1; i <= 4; ++i) b[i] = static_cast<char>(0xFF);
    });
    EXPECT_EQ(PasswordCipher::decrypt(hostile, "pw"), std::nullopt);
    // `encrypt` takes only counts from 1 to `kMaxIterations`; one above the range and zero both
    // throw.
    EXPECT_THROW(PasswordCipher::encrypt("x", "pw", PasswordCipher::kMaxIterations + 1), std::invalid_argument);
    EXPECT_THROW(PasswordCipher::encrypt("x", "pw", 0), std::invalid_argument);
}

// A hash matches only the exact phrase, never contains the phrase, and any malformed hash fails to
// match instead of throwing.
TEST(PassPhraseHash, MatchesOnlyTheSamePhraseAndRefusesMalformedHashes) {
    const std::string hash = PassPhraseHash::make("counter phrase", kFast);
    EXPECT_EQ(hash.find("counter phrase"), std::string::npos);
    EXPECT_TRUE(PassPhraseHash::matches(hash, "counter phrase"));
    // Near misses: changed case, a trailing space, empty text and a prefix of the phrase.
    for (const char* other : {"counter phrasE", "counter phrase ", "", "counter"})
        EXPECT_FALSE(PassPhraseHash::matches(hash, other)) << other;
    // Two hashes of one phrase differ, so each `make` draws its own salt.
    EXPECT_NE(PassPhraseHash::make("counter phrase", kFast), hash);  // salted

    // `body` is everything after "zph1:"; the cases below replace the field before its first ':'
    // with "abc" or with 4294967295.
    const std::string body = hash.substr(5);
    // Malformed hashes: empty text, the bare prefix, a wrong version, a non-numeric or oversized
    // first field, a cut tail and extra characters.
    for (const std::string& bad :
         {std::string(), std::string("zph1:"), "zph2:" + body, "zph1:abc:" + body.substr(body.find(':') + 1),
          "zph1:4294967295:" + body.substr(body.find(':') + 1), hash.substr(0, hash.size() - 4), hash + "AAAA"})
        EXPECT_FALSE(PassPhraseHash::matches(bad, "counter phrase")) << bad;
}

// Each test starts with the ACCESS settings and a key file that only its owner can read and write.
class AccessSecretsTest : public ::testing::Test {
protected:
    AccessSecretsTest() { test::configureAccess(env.drive); }
    test::TestEnvironment env;
};

// With the configured key file, tokens decrypt, the pass phrase is recognised and only the exact
// expected text counts.
TEST_F(AccessSecretsTest, DecryptsWithTheKeyFileOfTheSettings) {
    EXPECT_EQ(AccessSecrets::decrypt(test::tokenFor("ftp password")), "ftp password");
    EXPECT_TRUE(AccessSecrets::isPassPhrase(test::kPassPhrase));
    EXPECT_TRUE(AccessSecrets::isExpectedText(test::kExpectedText));
    EXPECT_FALSE(AccessSecrets::isExpectedText(std::string(test::kExpectedText) + "x"));

    // A POSIX path in KeyFile is used as it is.
    const fs::path elsewhere = env.drive.path("keys/posix.key");
    fs::create_directories(elsewhere.parent_path());
    fs::copy_file(env.drive.path(test::kKeyFileRelative), elsewhere);
    // Owner-read alone is accepted; only group or other bits cause a refusal.
    fs::permissions(elsewhere, fs::perms::owner_read);
    // Points KeyFile at the copy, so the decryption below can only succeed by reading the new
    // path.
    platform::Settings::write(platform::Settings::componentFile(), "ACCESS", "KeyFile", elsewhere.string());
    EXPECT_EQ(AccessSecrets::decrypt(test::tokenFor("posix")), "posix");
}

TEST_F(AccessSecretsTest, AKeyFileOthersCanReachIsRefused) {
    const fs::path key = env.drive.path(test::kKeyFileRelative);
    for (const fs::perms extra : {fs::perms::group_read, fs::perms::others_read, fs::perms::group_write,
                                  fs::perms::others_exec}) {
        // Each pass keeps owner read/write and adds exactly one group or other bit.
        fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | extra);
        try {
            AccessSecrets::readKeyFile(key);
            // Reaching this line means `readKeyFile` accepted a mode it must refuse.
            ADD_FAILURE() << "mode " << std::oct << static_cast<int>(extra) << " accepted";
        } catch (const std::runtime_error& e) {
            // The error names the cause and must not quote the key file's contents.
            EXPECT_NE(std::string(e.what()).find("group or other"), std::string::npos);
            EXPECT_EQ(std::string(e.what()).find(test::kDecryptionPassword), std::string::npos);
        }
        // `decrypt` reports the refused key file as nullopt instead of letting the exception out.
        EXPECT_EQ(AccessSecrets::decrypt(test::tokenFor("x")), std::nullopt);
    }
}

// Each case drops or spoils one ACCESS entry. Without the hash the phrase fails; without KeyFile
// or ExpectedText, or with a key file that doesn't exist, tokens fail; under another section both
// fail.
TEST_F(AccessSecretsTest, AMissingSecretMakesItsPathFail) {
    const std::string phrase = "PassPhraseHash=" + PassPhraseHash::make(test::kPassPhrase, kFast) + "\n";
    const std::string key = std::string("KeyFile=") + test::kKeyFileSetting + "\n";
    const std::string expected = std::string("ExpectedText=") + test::kExpectedText + "\n";
    struct Case {
        std::string settings;
        bool passPhraseWorks;
        bool tokenWorks;
    };
    const Case cases[] = {
        {"[ACCESS]\n" + key + expected, false, true},
        {"[ACCESS]\n" + phrase + expected, true, false},
        {"[ACCESS]\n" + phrase + key, true, false},
        {"[ACCESS]\n" + phrase + "KeyFile=C:\\DOV\\ZAN_POS\\missing.key\n" + expected, true, false},
        {"[OTHER]\n" + phrase + key + expected, false, false},
    };
    for (const auto& c : cases) {
        env.drive.writeSettings(c.settings);
        // A new instance per case, so one case's authorisation can't leak into the next.
        auto octopus = std::make_shared<clsOctopus>();
        EXPECT_EQ(octopus->mtdAuthorise(test::kPassPhrase), c.passPhraseWorks) << c.settings;
        EXPECT_EQ(octopus->mtdAuthorise(test::tokenFor(test::kExpectedText)), c.tokenWorks) << c.settings;
    }
}

using Authorise = test::OctopusTest;

// A token of the expected text authorises. A token changed by one character, or a token of other
// text, revokes without any box or log line.
TEST_F(Authorise, ATokenOfTheExpectedTextAuthorisesAndOneChangedCharacterRevokes) {
    const std::string token = test::tokenFor(test::kExpectedText);
    EXPECT_EQ(call("mtdAuthorise", {Variant(token)}), Variant(true));
    EXPECT_TRUE(octopus->mtdDisplayAmount(100));

    // Neither refused token reaches the logs or the operator.
    std::string changed = token;
    // Swaps the body character at index 10 for a different letter, whichever letter it was.
    changed[10] = changed[10] == 'A' ? 'B' : 'A';
    std::vector<Variant> args{Variant(changed)};
    EXPECT_EQ(object->invoke("mtdAuthorise", args), Variant(false));
    // `invoke` takes the arguments by reference, so this checks that the refused token isn't
    // written back into them.
    EXPECT_EQ(args[0], Variant(changed));  // the argument is not written back
    // Refusing the token shows nothing; the access notice appears only when the gated call below
    // is made.
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(octopus->mtdDisplayAmount(100));  // refused, with the access notice

    // A token of another text decrypts but does not authorise.
    const std::size_t shown = boxes().size();
    EXPECT_FALSE(octopus->mtdAuthorise(test::tokenFor("some other text")));
    EXPECT_EQ(boxes().size(), shown);
    EXPECT_EQ(env.drive.everyLogLine(), std::vector<std::string>{});
}

// Authorisation belongs to one instance: `other` was never authorised, so its gated call fails.
TEST_F(Authorise, ThePassPhraseAuthorisesOnlyExactlyAndOnlyItsInstance) {
    EXPECT_TRUE(octopus->mtdAuthorise(test::kPassPhrase));
    const auto other = std::make_shared<clsOctopus>();
    EXPECT_FALSE(other->mtdDisplayAmount(1));
    EXPECT_TRUE(octopus->mtdDisplayAmount(1));

    // Each near miss follows a successful authorise and must revoke it. One adds a trailing space
    // and the other differs only in case.
    for (const std::string& near : {std::string(test::kPassPhrase) + " ", std::string("Open sesame, counter 3")}) {
        EXPECT_TRUE(octopus->mtdAuthorise(test::kPassPhrase));
        EXPECT_FALSE(octopus->mtdAuthorise(near)) << near;
        EXPECT_FALSE(octopus->mtdIdleDisplay());
    }
    EXPECT_TRUE(octopus->mtdAuthorise(test::kPassPhrase));
    EXPECT_FALSE(octopus->mtdAuthorise(""));  // an empty text revokes too
    EXPECT_FALSE(octopus->mtdIdleDisplay());
}

// After a successful authorise, a token, a wrong phrase and a logged operation, no file under
// DOV/Log may contain any secret.
TEST_F(Authorise, NoSecretReachesAnyFileTheComponentWrites) {
    authorise();
    octopus->mtdAuthorise(test::tokenFor(test::kExpectedText));
    octopus->mtdAuthorise("wrong " + std::string(test::kPassPhrase));
    octopus->mtdInitComm();
    // Reads every file under the log folder as raw bytes.
    for (const auto& entry : fs::recursive_directory_iterator(env.drive.path("DOV/Log"))) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* secret : {test::kPassPhrase, test::kDecryptionPassword, test::kExpectedText})
            EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
    }
    // Only the phrase and the key password are checked here, because setting.ini legitimately
    // holds ExpectedText, written there by `configureAccess`.
    const std::string settings = env.drive.readFile("DOV/ZAN_POS/setting.ini");
    EXPECT_EQ(settings.find(test::kPassPhrase), std::string::npos);
    EXPECT_EQ(settings.find(test::kDecryptionPassword), std::string::npos);
}

}  // namespace
}  // namespace zan_pos

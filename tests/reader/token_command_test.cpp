// zanpos token, run as the real program with secrets on standard input.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "platform/crypto/password_cipher.h"
#include "platform/files/settings.h"
#include "frame/text.h"
#include "reader/octopus_fixture.h"
#include "support/run_zanpos.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using platform::AccessSecrets;


// Reads the file's raw bytes, used to show a refused init leaves the key file exactly as it was.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TokenCommand : public ::testing::Test {
protected:
    // Every test runs the built program, so its path must come from ZAN_POS_ZANPOS; without it the
    // test fails at once.
    void SetUp() override {
        const char* program = std::getenv("ZAN_POS_ZANPOS");
        ASSERT_TRUE(program && fs::exists(program)) << "ZAN_POS_ZANPOS does not name the built zanpos";
    }

    // `zanpos token WORDS`, the words split at blanks, `input` on standard input.
    test::ProcessResult zanpos(const std::string& words, const std::string& input = {}) {
        std::vector<std::string> args{"token"};
        for (const auto part : splitText(words, ' ')) args.emplace_back(part);
        return test::runZanpos(args, {}, input);
    }

    // Read through the component's own settings access, so the tests see what the terminal itself
    // would read.
    std::string setting(const char* key) { return AccessSecrets::setting(key); }
    fs::path keyFile() { return env.drive.path(test::kKeyFileRelative); }

    test::TestEnvironment env;
};

TEST_F(TokenCommand, InitMakesAPrivateKeyFileAndRefusesToReplaceIt) {
    const test::ProcessResult first = zanpos("init");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    struct stat st {};
    ASSERT_EQ(::stat(keyFile().c_str(), &st), 0);
    // Only the owner may read or write the key file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(setting("KeyFile"), "C:\\DOV\\ZAN_POS\\access.key");
    const std::string expected = setting("ExpectedText");
    // 43 characters is the least that base64 text needs for 256 bits (256 / 6 rounded up).
    EXPECT_GE(expected.size(), 43u);  // 256 random bits

    const std::string password = AccessSecrets::readKeyFile(keyFile());
    EXPECT_GE(password.size(), 43u);
    // The key file's password and the stored expected text differ, and neither may appear in
    // anything the program printed.
    EXPECT_NE(password, expected);
    for (const std::string& output : {first.out, first.err}) {
        EXPECT_EQ(output.find(password), std::string::npos);
        EXPECT_EQ(output.find(expected), std::string::npos);
    }

    const std::string keyBefore = slurp(keyFile());
    // A second init must fail with exit code 1 and leave both the key file and the expected text
    // unchanged.
    const test::ProcessResult second = zanpos("init");
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("already exists"), std::string::npos) << second.err;
    EXPECT_EQ(slurp(keyFile()), keyBefore);
    EXPECT_EQ(setting("ExpectedText"), expected);
}

TEST_F(TokenCommand, TheAccessTokenAndThePassPhraseAuthoriseTheTerminal) {
    ASSERT_EQ(zanpos("init").exitCode, 0);
    const test::ProcessResult access = zanpos("access");
    ASSERT_EQ(access.exitCode, 0) << access.err;
    // The token is the first output line and must carry the zp1: prefix.
    const std::string token = access.out.substr(0, access.out.find('\n'));
    EXPECT_EQ(token.rfind("zp1:", 0), 0u);

    auto octopus = std::make_shared<clsOctopus>();
    EXPECT_TRUE(octopus->mtdAuthorise(token));
    std::string changed = token;
    // Any one changed character, here the twenty-first, must make the token fail authorisation.
    changed[20] = changed[20] == 'Q' ? 'R' : 'Q';
    EXPECT_FALSE(octopus->mtdAuthorise(changed));

    // Only the first input line is taken, with its \r\n removed, so authorising with a trailing \r
    // fails.
    const test::ProcessResult phrase = zanpos("passphrase", "the counter phrase\r\nignored second line\n");
    ASSERT_EQ(phrase.exitCode, 0) << phrase.err;
    // Only a hash with the zph1: prefix is stored; the phrase itself is in neither the settings
    // file nor the output.
    EXPECT_EQ(setting("PassPhraseHash").rfind("zph1:", 0), 0u);
    EXPECT_EQ(slurp(platform::Settings::componentFile()).find("the counter phrase"), std::string::npos);
    EXPECT_EQ(phrase.out.find("the counter phrase"), std::string::npos);
    EXPECT_TRUE(octopus->mtdAuthorise("the counter phrase"));
    EXPECT_FALSE(octopus->mtdAuthorise("the counter phrase\r"));
}

TEST_F(TokenCommand, EncryptMakesATokenTheComponentDecrypts) {
    ASSERT_EQ(zanpos("init").exitCode, 0);
    const test::ProcessResult run = zanpos("encrypt", "ftp pass word");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("ftp pass word"), std::string::npos);
    // The token on the first output line must decrypt back to the exact input.
    EXPECT_EQ(AccessSecrets::decrypt(run.out.substr(0, run.out.find('\n'))), "ftp pass word");
}

TEST_F(TokenCommand, MissingInputOrSetUpGivesAClearFailure) {
    struct Case {
        const char* words;
        const char* input;
        int exitCode;
        const char* message;
    };
    // Exit code 1 means the set-up or the input is missing; exit code 2 means the command words
    // themselves are wrong.
    const Case beforeInit[] = {
        {"encrypt", "x\n", 1, "KeyFile is not set"},
        {"access", "", 1, "KeyFile is not set"},
        {"passphrase", "", 1, "no pass phrase"},
        {"passphrase", "\n", 1, "empty pass phrase"},
        {"", "", 2, "ACTION is required"},
        {"init extra", "", 2, "extra"},
        {"decrypt", "", 2, "decrypt"},
    };
    for (const auto& c : beforeInit) {
        const test::ProcessResult r = zanpos(c.words, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.words;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.words << ": " << r.err;
    }
    ASSERT_EQ(zanpos("init").exitCode, 0);
    // After init the key is there, yet empty input still fails encrypt.
    EXPECT_EQ(zanpos("encrypt", "").exitCode, 1);

    // Once the group may read the key file, access refuses with exit code 1 and prints no token.
    fs::permissions(keyFile(), fs::perms::group_read, fs::perm_options::add);
    const test::ProcessResult exposed = zanpos("access");
    EXPECT_EQ(exposed.exitCode, 1);
    EXPECT_NE(exposed.err.find("group or other"), std::string::npos) << exposed.err;
    EXPECT_TRUE(exposed.out.empty());
}

}  // namespace
}  // namespace zan_pos

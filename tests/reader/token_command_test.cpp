// zanpos token, run as the real program with secrets on standard input.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/password_cipher.h"
#include "platform/settings.h"
#include "reader/octopus_fixture.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;
using platform::AccessSecrets;

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TokenCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const char* program = std::getenv("ZAN_POS_ZANPOS");
        if (!program || !fs::exists(program)) GTEST_SKIP() << "ZAN_POS_ZANPOS does not name the zanpos program";
        program_ = program;
    }

    Outcome zanpos(const std::string& words, const std::string& input = {}) {
        const fs::path in = env.drive.path("stdin.txt"), out = env.drive.path("stdout.txt"),
                       err = env.drive.path("stderr.txt");
        std::ofstream(in, std::ios::binary) << input;
        const std::string command = "'" + program_ + "' token " + words + " <'" + in.string() + "' >'" +
                                    out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        Outcome r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    std::string setting(const char* key) { return AccessSecrets::setting(key); }
    fs::path keyFile() { return env.drive.path(test::kKeyFileRelative); }

    test::TestEnvironment env;
    std::string program_;
};

TEST_F(TokenCommand, InitMakesAPrivateKeyFileAndRefusesToReplaceIt) {
    const Outcome first = zanpos("init");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    struct stat st {};
    ASSERT_EQ(::stat(keyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(setting("KeyFile"), "C:\\DOV\\ZAN_POS\\access.key");
    const std::string expected = setting("ExpectedText");
    EXPECT_GE(expected.size(), 43u);  // 256 random bits

    const std::string password = AccessSecrets::readKeyFile(keyFile());
    EXPECT_GE(password.size(), 43u);
    EXPECT_NE(password, expected);
    for (const std::string& output : {first.out, first.err}) {
        EXPECT_EQ(output.find(password), std::string::npos);
        EXPECT_EQ(output.find(expected), std::string::npos);
    }

    const std::string keyBefore = slurp(keyFile());
    const Outcome second = zanpos("init");
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("already exists"), std::string::npos) << second.err;
    EXPECT_EQ(slurp(keyFile()), keyBefore);
    EXPECT_EQ(setting("ExpectedText"), expected);
}

TEST_F(TokenCommand, TheAccessTokenAndThePassPhraseAuthoriseTheTerminal) {
    ASSERT_EQ(zanpos("init").exitCode, 0);
    const Outcome access = zanpos("access");
    ASSERT_EQ(access.exitCode, 0) << access.err;
    const std::string token = access.out.substr(0, access.out.find('\n'));
    EXPECT_EQ(token.rfind("zp1:", 0), 0u);

    auto octopus = std::make_shared<clsOctopus>();
    EXPECT_TRUE(octopus->mtdAuthorise(token));
    std::string changed = token;
    changed[20] = changed[20] == 'Q' ? 'R' : 'Q';
    EXPECT_FALSE(octopus->mtdAuthorise(changed));

    const Outcome phrase = zanpos("passphrase", "the counter phrase\r\nignored second line\n");
    ASSERT_EQ(phrase.exitCode, 0) << phrase.err;
    EXPECT_EQ(setting("PassPhraseHash").rfind("zph1:", 0), 0u);
    EXPECT_EQ(slurp(platform::Settings::componentFile()).find("the counter phrase"), std::string::npos);
    EXPECT_EQ(phrase.out.find("the counter phrase"), std::string::npos);
    EXPECT_TRUE(octopus->mtdAuthorise("the counter phrase"));
    EXPECT_FALSE(octopus->mtdAuthorise("the counter phrase\r"));
}

TEST_F(TokenCommand, EncryptMakesATokenTheComponentDecrypts) {
    ASSERT_EQ(zanpos("init").exitCode, 0);
    const Outcome run = zanpos("encrypt", "ftp pass word");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("ftp pass word"), std::string::npos);
    EXPECT_EQ(AccessSecrets::decrypt(run.out.substr(0, run.out.find('\n'))), "ftp pass word");
}

TEST_F(TokenCommand, MissingInputOrSetUpGivesAClearFailure) {
    struct Case {
        const char* words;
        const char* input;
        int exitCode;
        const char* message;
    };
    const Case beforeInit[] = {
        {"encrypt", "x\n", 1, "KeyFile is not set"},
        {"access", "", 1, "KeyFile is not set"},
        {"passphrase", "", 1, "no pass phrase"},
        {"passphrase", "\n", 1, "empty pass phrase"},
        {"", "", 2, "usage"},
        {"init extra", "", 2, "usage"},
        {"decrypt", "", 2, "unknown command"},
    };
    for (const auto& c : beforeInit) {
        const Outcome r = zanpos(c.words, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.words;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.words << ": " << r.err;
    }
    ASSERT_EQ(zanpos("init").exitCode, 0);
    EXPECT_EQ(zanpos("encrypt", "").exitCode, 1);

    fs::permissions(keyFile(), fs::perms::group_read, fs::perm_options::add);
    const Outcome exposed = zanpos("access");
    EXPECT_EQ(exposed.exitCode, 1);
    EXPECT_NE(exposed.err.find("group or other"), std::string::npos) << exposed.err;
    EXPECT_TRUE(exposed.out.empty());
}

}  // namespace
}  // namespace zan_pos

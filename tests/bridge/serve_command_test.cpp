// `zanpos serve` refusals: it exits with a message rather than half-start.

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/bridge_fixture.h"

extern char** environ;

namespace zan_pos::test {
namespace {

struct Outcome {
    int exitCode = -1;  // -1: still running at the deadline (then killed)
    std::string out, err;
};

// Runs zanpos with `args`; a bridge that starts when it should not is
// stopped after a few seconds instead of holding the test.
Outcome runBriefly(const std::vector<std::string>& args, const TempDrive& drive) {
    const std::string program = std::getenv("ZAN_POS_ZANPOS");
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string out = (drive.root() / "serve.out").string(), err = (drive.root() / "serve.err").string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    Outcome o;
    if (rc != 0) return o;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (status != -1 && WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    o.out = slurp(out);
    o.err = slurp(err);
    return o;
}

class ServeCommand : public BridgeTest {};

TEST_F(ServeCommand, RefusesAPortThatIsTakenAndWrongOptions) {
    start();  // holds a port, and points drive C at the test's own folder
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"serve", "--port", std::to_string(bridge->port())}, "cannot listen on 127.0.0.1:"},
        {{"serve", "--port", "http"}, "--port"},
        {{"serve", "--dialog-timeout", "0"}, "--dialog-timeout"},
    };
    for (const auto& c : cases) {
        const Outcome r = runBriefly(c.args, env.drive);
        EXPECT_GT(r.exitCode, 0) << c.args.back() << ": " << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("#token="), std::string::npos) << r.out;
    }
    // The bridge that holds the port answers as before, and no token file
    // was left by the ones that did not start.
    EXPECT_EQ(openSession().substr(0, 2), "s-");
    EXPECT_FALSE(env.drive.exists("DOV/ZAN_POS/bridge.token"));
}

// A `zanpos serve` running in the background until stopped with SIGTERM.
class RunningServe {
public:
    RunningServe(const std::vector<std::string>& args, const TempDrive& drive, const std::string& name)
        : out_((drive.root() / (name + ".out")).string()), err_((drive.root() / (name + ".err")).string()) {
        const std::string program = std::getenv("ZAN_POS_ZANPOS");
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~RunningServe() { stop(); }
    // Waits (at most 10 s) for the line that says where to open the page.
    bool listening() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (out().find("zanpos serve: open ") != std::string::npos) return true;
            if (pid_ == 0 || waitpid(pid_, nullptr, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(20ms);  // polling a file for a line, with a deadline
        }
        return false;
    }
    int stop() {
        if (pid_ == 0) return status_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    pid_t pid() const { return pid_; }
    std::string out() const { return slurp(out_); }
    std::string err() const { return slurp(err_); }

private:
    static std::string slurp(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string out_, err_;
    pid_t pid_ = 0;
    int status_ = -1;
};

TEST_F(ServeCommand, TheTokenIsKeptAcrossRestartsAndOneBridgeHoldsItsFile) {
    start();  // points drive C at the test's own folder
    const auto tokenFile = env.drive.root() / "DOV" / "ZAN_POS" / "bridge.token";
    const auto readToken = [&] {
        std::ifstream in(tokenFile);
        std::string token;
        std::getline(in, token);
        return token;
    };
    std::string first;
    {
        RunningServe serve({"serve", "--port", "0"}, env.drive, "first");
        ASSERT_TRUE(serve.listening()) << serve.err();
        first = readToken();
        EXPECT_GE(first.size(), 32u);
        struct stat st {};
        ASSERT_EQ(::stat(tokenFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Standard output is a file here, not a terminal: no token in it.
        EXPECT_EQ(serve.out().find(first), std::string::npos) << serve.out();
        // A second bridge on the same token file names the running one.
        const Outcome second = runBriefly({"serve", "--port", "0"}, env.drive);
        EXPECT_EQ(second.exitCode, 1) << second.err;
        EXPECT_NE(second.err.find("another zanpos serve (pid " + std::to_string(serve.pid())), std::string::npos)
            << second.err;
        EXPECT_EQ(serve.stop(), 0) << serve.err();
    }
    EXPECT_EQ(readToken(), first) << "the token file left with the bridge";
    EXPECT_FALSE(std::filesystem::exists(tokenFile.string() + ".lock"));
    {
        RunningServe again({"serve", "--port", "0"}, env.drive, "again");
        ASSERT_TRUE(again.listening()) << again.err();
        EXPECT_EQ(readToken(), first);
    }
    {
        RunningServe renewed({"serve", "--port", "0", "--new-token"}, env.drive, "renewed");
        ASSERT_TRUE(renewed.listening()) << renewed.err();
        EXPECT_NE(readToken(), first);
    }
}

}  // namespace
}  // namespace zan_pos::test

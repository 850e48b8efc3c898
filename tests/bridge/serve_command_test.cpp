// `zanpos serve` refusals: it exits with a message rather than half-start.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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
        {{"serve", "--port", std::to_string(bridge->port())},
         "port " + std::to_string(bridge->port()) + " is taken: another program listens on 127.0.0.1:"},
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

}  // namespace
}  // namespace zan_pos::test

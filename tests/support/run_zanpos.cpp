/*
 * Runs a program as a child process through posix_spawnp and collects what it prints. The argument
 * list starts with the program itself; the environment is this process's own with each `extraEnv`
 * entry replacing the inherited variable of the same name. Standard input, output and error each
 * go through a pipe. All of `input` is written and standard input is closed before any output is
 * read; both output pipes are then drained until both close or a minute passes with nothing to
 * read. Then the child is reaped and its status becomes `exitCode`. `runZanpos` and `runOwnTests`
 * only pick the program and pass the call on.
 */
#include "support/run_zanpos.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// The process's own environment, copied entry by entry into the child's environment below.
extern char** environ;

namespace zan_pos::test {

namespace {

// Writes the child's input; a child that exits without reading it closes the
// pipe, and that must end the write (EPIPE), not the test process. The broken
// pipe's signal is held back for this thread and taken off again.
void writeInput(int fd, const std::string& input) {
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // SIGPIPE is blocked only for this thread, and the old mask is saved so it can be restored
    // exactly as it was.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(fd, input.data() + done, input.size() - done);
        // An interrupted write is retried. Any other error, or a write of nothing, stops the loop
        // and leaves the rest of the input unsent.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const timespec noWait{};
    // A zero timeout takes every SIGPIPE already pending and waits for none, so unblocking below
    // cannot deliver one.
    while (sigtimedwait(&pipeSignal, nullptr, &noWait) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

ProcessResult runZanpos(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                        const std::string& input) {
    const char* program = std::getenv("ZAN_POS_ZANPOS");
    // Without the variable there is no program to run, so this throws rather than spawning
    // anything.
    if (!program) throw std::runtime_error("ZAN_POS_ZANPOS is not set");
    return runProgram(program, args, extraEnv, input);
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv, const std::string& input) {
    // argv[0] is the program as given, followed by `args` in order.
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers point into `argStore`'s strings, so `argStore` must stay alive and unchanged
    // until the spawn.
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    // An extra "NAME=value" replaces the variable of that name.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        // Any extra of the same name drops the inherited entry. The extras are appended
        // afterwards, so an extra can never be dropped and a name repeated in `extraEnv` appears
        // twice.
        for (const auto& extra : extraEnv) replaced = replaced || nameOf(extra) == nameOf(entry);
        if (!replaced) envStore.push_back(entry);
    }
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    // With O_CLOEXEC the parent's pipe ends do not stay open in the child. The dup2 actions give
    // fds 0 to 2 copies without that flag, so those survive the exec.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends; otherwise the output pipes would never report end of
    // file once the child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) throw std::runtime_error(std::string("cannot run " + program + ": ") + std::strerror(rc));

    writeInput(in[1], input);
    // Closing the write end gives the child end of file on its standard input.
    close(in[1]);

    ProcessResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        // A minute with nothing ready, or a failing poll, stops the reading even if the child is
        // still running.
        if (poll(fds, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, so a closed pipe is still read once; that read returns 0 and
            // retires the pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            // End of file or a read error closes that stream and sets its fd to -1, which poll
            // then ignores.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    // The wait is retried only when a signal interrupted it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports 128 plus the signal number, as shells do. A SIGKILL (9)
    // gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult runOwnTests(const std::string& filter, const std::vector<std::string>& extraEnv) {
    // On Linux /proc/self/exe is this very test binary, so the filtered tests run in a fresh
    // process with the extra environment.
    return runProgram("/proc/self/exe", {"--gtest_filter=" + filter}, extraEnv);
}

}  // namespace zan_pos::test

/*
 * Reads one secret line from standard input, prompting on standard error with echo off when the
 * input is a terminal. EchoOff restores the saved terminal settings on scope exit, including when
 * readSecret throws.
 */
#include "cli/secret_input.h"

#include <iostream>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace zan_pos::cli {

namespace {

// Echo off on the terminal for as long as it lives.
class EchoOff {
public:
    EchoOff() {
        // When standard input is not a terminal, active_ stays false and the destructor changes
        // nothing.
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }

private:
    termios saved_{};
    bool active_ = false;
};

bool readLine(std::string& line) {
    if (!std::getline(std::cin, line)) return false;
    // Drops a carriage return so CRLF input gives the same secret.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

void readSecret(const std::string& what, bool confirm, Secret& out) {
    if (!::isatty(STDIN_FILENO)) {
        // Piped input gets no prompt and no confirmation, whatever confirm says.
        if (!readLine(out.text)) throw std::runtime_error("no " + what + " on standard input");
        return;
    }
    EchoOff quiet;
    std::cerr << what << ": " << std::flush;
    const bool got = readLine(out.text);
    // With echo off, the Enter key is not shown either, so a newline is printed to end the prompt
    // line.
    std::cerr << '\n';
    if (!got) throw std::runtime_error("no " + what + " given");
    if (!confirm) return;
    // The repeated entry is also held in a Secret, so it is wiped as well.
    Secret again;
    std::cerr << "Repeat the " << what << ": " << std::flush;
    const bool gotAgain = readLine(again.text);
    std::cerr << '\n';
    if (!gotAgain || again.text != out.text) throw std::runtime_error("the two entries differ");
}

}  // namespace zan_pos::cli

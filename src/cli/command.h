#pragma once

// A subcommand of zanpos. Its options and arguments are declared once, on its
// own CLI::App, in the constructor: the parser, `--help`, the man page and
// the shell completion all read those declarations, so an option added to a
// command shows up everywhere without another edit.

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

namespace zan_pos::cli {

class Command {
public:
    Command(std::string name, std::string summary);
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    CLI::App& app() { return app_; }
    const CLI::App& app() const { return app_; }
    const std::string& name() const { return name_; }
    const std::string& summary() const { return summary_; }
    // The usage lines shown at the top of --help and in the man page.
    const std::vector<std::string>& usage() const { return usage_; }

    // Runs after a successful parse; returns the exit code.
    virtual int run() = 0;

protected:
    void addUsage(std::string line) { usage_.push_back(std::move(line)); }

    CLI::App app_;

private:
    std::string name_;
    std::string summary_;
    std::vector<std::string> usage_;
};

// Exit code of wrong usage: one line on standard error says what was wrong.
inline constexpr int kUsageExit = 2;

// Parses `words` into the command and runs it. --help prints the command's
// help (exit 0); wrong usage prints one line and returns kUsageExit.
int parseAndRun(Command& command, const std::vector<std::string>& words);

// The command's whole help text: usage lines, summary, options with their
// defaults.
std::string helpText(const Command& command);

// Every subcommand, in the order of the top-level help.
std::vector<std::unique_ptr<Command>> allCommands();

// A port number option: 0 to 65535, anything else is wrong usage with a
// short message (never echoing a huge value).
CLI::Validator portNumber();

}  // namespace zan_pos::cli

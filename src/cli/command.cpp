/*
 * Implements the plumbing shared by the subcommands: a formatter puts each command's own usage
 * lines in its --help, and parseAndRun parses a word list and then calls run(). Help requests
 * print helpText and return 0; any other parse error prints one short line and returns kUsageExit.
 */
#include "cli/command.h"

#include <algorithm>
#include <iostream>
#include <string_view>

namespace zan_pos::cli {

namespace {

// Shows the command's own usage lines where CLI11 would show its generated
// one-line usage.
class UsageFormatter final : public CLI::Formatter {
public:
    explicit UsageFormatter(const Command& command) : command_(command) {}
    std::string make_usage(const CLI::App* app, std::string name) const override {
        // Subcommands, and commands without usage lines, fall back to CLI11's generated usage.
        if (app != &command_.app() || command_.usage().empty()) return CLI::Formatter::make_usage(app, name);
        std::string out;
        // Two lines a and b give "Usage: a" then "       b", with the seven spaces lining b up
        // under a.
        for (std::size_t i = 0; i < command_.usage().size(); ++i)
            out += (i == 0 ? "Usage: " : "       ") + command_.usage()[i] + "\n";
        return out;
    }

private:
    const Command& command_;
};

// The first line of a parser message, and never an endless one: a value of
// hundreds of digits is cut.
std::string oneLine(std::string text) {
    // With no newline, find returns npos and the whole text is kept. A 250-character line becomes
    // 200 characters plus "...".
    text = text.substr(0, text.find('\n'));
    constexpr std::size_t kLongest = 200;
    if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
    return text;
}

}  // namespace

Command::Command(std::string name, std::string summary)
    : app_(summary, "zanpos " + name), name_(std::move(name)), summary_(std::move(summary)) {
    // The formatter holds a reference to this command and is owned by app_, so it cannot outlive
    // the command.
    app_.formatter(std::make_shared<UsageFormatter>(*this));
    app_.get_formatter()->column_width(34);
}

std::string helpText(const Command& command) { return command.app().help(); }

int parseAndRun(Command& command, const std::vector<std::string>& words) {
    try {
        // CLI11's vector overload of parse takes the arguments from the back, so the words are
        // passed in reverse.
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        command.app().parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::cout << helpText(command);
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << helpText(command);
        return 0;
    } catch (const CLI::ParseError& e) {
        // In CLI11 the help requests derive from CLI::ParseError, so they must be caught above
        // this clause, or --help would be reported as an error.
        std::cerr << "zanpos " << command.name() << ": " << oneLine(e.what()) << " (see: zanpos " << command.name()
                  << " --help)\n";
        return kUsageExit;
    }
    return command.run();
}

CLI::Validator portNumber() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            // Allowing at most five digits keeps std::stoi from overflowing. "65536" passes this
            // test and then fails the range check, and an empty value is rejected.
            const bool digits = !value.empty() && value.size() <= 5 &&
                                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (digits && std::stoi(value) <= 65535) return {};
            const std::string shown = value.size() > 12 ? value.substr(0, 12) + "..." : value;
            return "'" + shown + "' is not a port number (0 to 65535)";
        },
        "0-65535");
}

}  // namespace zan_pos::cli

// zanpos: the command-line host of the component.

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/generated_docs.h"
#include "frame/version.h"
#include "cli/build_commit.h"
#include "host/describe.h"

namespace zan_pos::cli {

// Each call builds fresh instances. The list order is the order used by topHelp, the man page and
// the completion's command list.
std::vector<std::unique_ptr<Command>> allCommands() {
    std::vector<std::unique_ptr<Command>> commands;
    for (auto make : {makeCallCommand, makeDescribeCommand, makeCheckCommand, makeTokenCommand, makeServeCommand,
                      makePrintCommand, makeDrawerCommand, makeFtpCommand, makeWebCommand})
        commands.push_back(make());
    return commands;
}

}  // namespace zan_pos::cli

namespace {

using zan_pos::cli::allCommands;

std::string versionText() {
    // Versions 1, 2 and 3 give "1-2-3".
    return std::to_string(zan_pos::kVersionMajor) + '-' + std::to_string(zan_pos::kVersionMinor) + '-' +
           std::to_string(zan_pos::kVersionRevision);
}

std::string topHelp() {
    std::string out =
        "zanpos: command-line host of the ZAN_POS point-of-sale component\n"
        "Usage: zanpos COMMAND [OPTIONS] [ARGS]...\n"
        "       zanpos --version | --help\n\n"
        "Commands:\n";
    for (const auto& c : allCommands()) {
        std::string name = "  " + c->name();
        // Pads the indented name to 14 columns so the summaries line up. A name longer than 12
        // characters would be cut by resize.
        name.resize(14, ' ');
        out += name + c->summary() + "\n";
    }
    out +=
        "\nOptions:\n"
        "  -h, --help    this text\n"
        "  --version     the component version and the commit it was built from\n\n"
        "`zanpos COMMAND --help` lists the options of a command.\n";
    return out;
}

int unknownCommand(const std::string& word) {
    std::vector<std::string> names;
    for (const auto& c : allCommands()) names.push_back(c->name());
    const std::string hint = zan_pos::host::didYouMean(word, names);
    // rfind at position 0 tests for a leading dash, so "-x" is reported as an unknown option.
    std::cerr << "zanpos: " << (word.rfind('-', 0) == 0 ? "unknown option " : "unknown command ") << word
              << (hint.empty() ? "" : "; " + hint) << " (see: zanpos --help)\n";
    return zan_pos::cli::kUsageExit;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    // Only the first word is checked for top-level flags. Everything after a command name goes to
    // that command's own parser.
    if (words.empty() || words[0] == "-h" || words[0] == "--help") {
        std::cout << topHelp();
        return 0;
    }
    if (words[0] == "--version") {
        std::cout << versionText() << " (commit " << zan_pos::kBuildCommit << ")\n";
        return 0;
    }
    // The man page and the shell completion are made from the same
    // declarations at build time.
    if (words[0] == "--man-page") {
        std::cout << zan_pos::cli::manPage(topHelp(), versionText());
        return 0;
    }
    if (words[0] == "--bash-completion") {
        std::cout << zan_pos::cli::bashCompletion(zan_pos::host::progIds());
        return 0;
    }
    for (const auto& command : allCommands())
        if (command->name() == words[0])
            return zan_pos::cli::parseAndRun(*command, std::vector<std::string>(words.begin() + 1, words.end()));
    // Anything else, including an unknown leading option, gets a nearest-name hint and kUsageExit.
    return unknownCommand(words[0]);
}

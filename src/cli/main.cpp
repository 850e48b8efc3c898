// zanpos: the command-line host of the component.

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "frame/version.h"

namespace {

// Each command parses its own arguments: CLI11 only picks the command and
// hands the rest over unparsed.
struct Command {
    const char* name;
    const char* help;
    int (*run)(const std::vector<std::string>& args);
};

const Command kCommands[] = {
    {"call",
     "zanpos call [--json] PROGID MEMBER [ARG...] [-- MEMBER [ARG...]]...\n"
     "  creates one object and makes the calls on it in order",
     zan_pos::cli::runCall},
    {"token",
     "zanpos token init|passphrase|encrypt|access\n"
     "  sets up access authorisation; secrets are read from standard input",
     zan_pos::cli::runToken},
    {"serve",
     "zanpos serve [--port N] [--allow-origin ORIGIN]... [--verbose]\n"
     "  the web bridge on 127.0.0.1 and the counter page (see --help)",
     zan_pos::cli::runServe},
    {"print",
     "zanpos print test|receipt HEADER.json [RECEIPT CHARGE UNIT PAYMENT] [--to NAME]\n"
     "  prints the test receipt or a receipt from JSON section files",
     zan_pos::cli::runPrint},
    {"drawer",
     "zanpos drawer [--to NAME] [--codes LIST]\n"
     "  opens the cash drawer wired to the receipt printer",
     zan_pos::cli::runDrawer},
    {"ftp",
     "zanpos ftp [--passive] [--ascii] [--user NAME] SERVER get|put|ls|rm ...\n"
     "  FTP transfers; the password is read from standard input",
     zan_pos::cli::runFtp},
    {"web",
     "zanpos web [--user NAME] get|put|latest URL ...\n"
     "  web transfers of the card terminal; the password is read from standard input",
     zan_pos::cli::runWeb},
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zanpos: command-line host of the ZAN_POS point-of-sale component"};
    app.require_subcommand(0, 1);
    bool version = false;
    app.add_flag("--version", version, "print the component version (major-minor-revision)");

    std::vector<std::pair<CLI::App*, const Command*>> subcommands;
    for (const auto& command : kCommands) {
        auto* sub = app.add_subcommand(command.name, command.help);
        sub->prefix_command();
        subcommands.emplace_back(sub, &command);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    if (version) {
        std::cout << zan_pos::kVersionMajor << '-' << zan_pos::kVersionMinor << '-' << zan_pos::kVersionRevision
                  << '\n';
        return 0;
    }
    for (const auto& [sub, command] : subcommands)
        if (sub->parsed()) return command->run(sub->remaining());
    std::cout << app.help();
    return 0;
}

// zanpos: the command-line host of the component.

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "frame/version.h"

int main(int argc, char** argv) {
    CLI::App app{"zanpos: command-line host of the ZAN_POS point-of-sale component"};
    app.require_subcommand(0, 1);
    bool version = false;
    app.add_flag("--version", version, "print the component version (major-minor-revision)");

    auto* call = app.add_subcommand(
        "call",
        "zanpos call [--json] PROGID MEMBER [ARG...] [-- MEMBER [ARG...]]...\n"
        "  creates one object and makes the calls on it in order");
    call->prefix_command();
    auto* token = app.add_subcommand("token", "zanpos token init|passphrase|encrypt|access\n"
                                              "  sets up access authorisation; secrets are read from standard input");
    token->prefix_command();
    auto* serve = app.add_subcommand("serve", "zanpos serve [--port N] [--allow-origin ORIGIN]... [--verbose]\n"
                                              "  the web bridge on 127.0.0.1 and the counter page (see --help)");
    serve->prefix_command();
    auto* print = app.add_subcommand("print", "zanpos print test|receipt HEADER.json [RECEIPT CHARGE UNIT PAYMENT] [--to NAME]\n"
                                              "  prints the test receipt or a receipt from JSON section files");
    print->prefix_command();
    auto* drawer = app.add_subcommand("drawer", "zanpos drawer [--to NAME] [--codes LIST]\n"
                                                "  opens the cash drawer wired to the receipt printer");
    drawer->prefix_command();
    auto* ftp = app.add_subcommand("ftp", "zanpos ftp [--passive] [--ascii] [--user NAME] SERVER get|put|ls|rm ...\n"
                                          "  FTP transfers; the password is read from standard input");
    ftp->prefix_command();
    auto* web = app.add_subcommand("web", "zanpos web [--user NAME] get|put|latest URL ...\n"
                                          "  web transfers of the card terminal; the password is read from standard input");
    web->prefix_command();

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
    if (call->parsed()) return zan_pos::cli::runCall(call->remaining());
    if (token->parsed()) return zan_pos::cli::runToken(token->remaining());
    if (serve->parsed()) return zan_pos::cli::runServe(serve->remaining());
    if (print->parsed()) return zan_pos::cli::runPrint(print->remaining());
    if (drawer->parsed()) return zan_pos::cli::runDrawer(drawer->remaining());
    if (ftp->parsed()) return zan_pos::cli::runFtp(ftp->remaining());
    if (web->parsed()) return zan_pos::cli::runWeb(web->remaining());
    std::cout << app.help();
    return 0;
}

// `zanpos serve`: the web bridge on 127.0.0.1 and ::1, until interrupted.
//
// The token lives in a file only its owner can read and stays the same across
// restarts, so open pages reconnect by themselves; --new-token replaces it.
// On a terminal it is printed inside the address of the counter page (after
// "#", so the browser never sends it in a request line); never into a log
// that captures standard output.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bridge/bridge.h"
#include "cli/commands.h"
#include "cli/serve_files.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace zan_pos::cli {

namespace {

constexpr std::string_view kDefaultTokenFile = "C:\\DOV\\ZAN_POS\\bridge.token";
constexpr std::string_view kSection = "BRIDGE";
constexpr std::string_view kOriginsKey = "AllowedOrigins";
constexpr std::size_t kOriginsBuffer = 1024;

// [BRIDGE] AllowedOrigins: origins separated by blanks or commas.
std::vector<std::string> originsFromSettings() {
    const std::string text = platform::Settings::read(platform::Settings::componentFile(), kSection, kOriginsKey,
                                                      "", kOriginsBuffer);
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::istringstream words(spaced);
    std::vector<std::string> origins;
    for (std::string o; words >> o;) origins.push_back(o);
    return origins;
}

}  // namespace

int runServe(const std::vector<std::string>& words) {
    CLI::App app{"zanpos serve: the web bridge on 127.0.0.1"};
    bridge::BridgeOptions options;
    std::string tokenFile(kDefaultTokenFile);
    std::vector<std::string> origins;
    double dialogSeconds = 120, idleSeconds = 60;
    app.add_option("--port", options.port, "TCP port on 127.0.0.1 and ::1 (0: any free port)")->capture_default_str();
    bool newToken = false;
    app.add_option("--token-file", tokenFile, "where the bridge's token is kept (mode 0600)")->capture_default_str();
    app.add_flag("--new-token", newToken, "replace the kept token (open pages then need the new one)");
    app.add_option("--allow-origin", origins,
                   "another origin whose pages may use the bridge (also [BRIDGE] AllowedOrigins in setting.ini)");
    app.add_option("--dialog-timeout", dialogSeconds, "seconds an operator box waits for the page")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--idle-timeout", idleSeconds, "seconds after which a silent page's objects are released")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_flag("--verbose", options.verbose, "log every request (never argument values)");
    try {
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    options.dialogTimeout = std::chrono::milliseconds(static_cast<long long>(dialogSeconds * 1000));
    options.idleTimeout = std::chrono::milliseconds(static_cast<long long>(idleSeconds * 1000));

    // The signals that end the bridge are taken by this thread alone.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const fs::path tokenPath = platform::Paths::toHost(tokenFile);
    try {
        options.allowedOrigins = originsFromSettings();
        options.allowedOrigins.insert(options.allowedOrigins.end(), origins.begin(), origins.end());
        InstanceLock lock(tokenPath);  // before the port: the running bridge is named, not its port
        if (!newToken) options.token = readKeptToken(tokenPath);
        const bool fresh = options.token.empty();  // the bridge makes one
        bridge::Bridge server(std::move(options));
        server.start();
        if (fresh) keepToken(tokenPath, server.token());
        const std::string page = server.origin() + "/";
        lock.describe(page);
        std::cout << "zanpos serve: listening on " << page << '\n'
                  << "zanpos serve: listening on http://[::1]:" << server.port() << "/\n"
                  << "zanpos serve: token kept in " << tokenPath.string() << '\n';
        if (::isatty(STDOUT_FILENO))
            std::cout << "zanpos serve: open " << page << "#token=" << server.token() << std::endl;
        else
            std::cout << "zanpos serve: open " << page << " and give it the token from " << tokenPath.string()
                      << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::cout << "zanpos serve: stopping" << std::endl;
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "zanpos serve: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace zan_pos::cli

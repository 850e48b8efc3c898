// `zanpos serve`: the web bridge on 127.0.0.1, until interrupted.
//
// The token of this run is written to a file only its owner can read and
// printed once, inside the address of the counter page (after "#", so the
// browser never sends it in a request line).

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

// Replaces the token file with one only its owner can read or write; the
// token never sits in a file anyone else could open, not even briefly.
void writeTokenFile(const fs::path& file, const std::string& token) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    fs::path temporary = file;
    temporary += ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + temporary.string() + ": " + std::strerror(errno));
    const std::string line = token + "\n";
    const bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                    ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + file.string());
    }
}

}  // namespace

int runServe(const std::vector<std::string>& words) {
    CLI::App app{"zanpos serve: the web bridge on 127.0.0.1"};
    bridge::BridgeOptions options;
    std::string tokenFile(kDefaultTokenFile);
    std::vector<std::string> origins;
    double dialogSeconds = 120, idleSeconds = 60;
    app.add_option("--port", options.port, "TCP port on 127.0.0.1 (0: any free port)")->capture_default_str();
    app.add_option("--token-file", tokenFile, "where the token of this run is written (mode 0600)")
        ->capture_default_str();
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
        bridge::Bridge server(std::move(options));
        server.start();
        writeTokenFile(tokenPath, server.token());
        const std::string page = server.origin() + "/";
        std::cout << "zanpos serve: listening on " << page << '\n'
                  << "zanpos serve: token written to " << tokenPath.string() << '\n'
                  << "zanpos serve: open " << page << "#token=" << server.token() << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::cout << "zanpos serve: stopping" << std::endl;
        server.stop();
        ::unlink(tokenPath.c_str());
    } catch (const std::exception& e) {
        std::cerr << "zanpos serve: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace zan_pos::cli

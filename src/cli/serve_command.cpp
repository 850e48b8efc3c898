// `zanpos serve`: the web bridge on 127.0.0.1 and ::1, until interrupted.
//
// The token lives in a file only its owner can read and stays the same across
// restarts, so open pages reconnect by themselves; --new-token replaces it.
// On a terminal it is printed inside the address of the counter page (after
// "#", so the browser never sends it in a request line); never into a log
// that captures standard output.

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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "bridge/bridge.h"
#include "cli/commands.h"
#include "cli/serve_files.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/files/settings.h"

namespace fs = std::filesystem;

namespace zan_pos::cli {

namespace {

constexpr std::string_view kDefaultTokenFile = "C:\\DOV\\ZAN_POS\\bridge.token";
// Beside the token: what a kiosk launcher needs to open the page.
constexpr std::string_view kDefaultStateFile = "C:\\DOV\\ZAN_POS\\bridge.state";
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

// The state file: plain KEY=value lines a launcher script can read
// (`. bridge.state` or grep). No secret in it: the token stays in its own
// owner-only file.
void writeStateFile(const fs::path& file, const std::string& origin, int port) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::string address = origin.substr(origin.find("//") + 2);
    address = address.substr(0, address.rfind(':'));
    const std::string text = "ADDRESS=" + address + "\nPORT=" + std::to_string(port) +
                             "\nPID=" + std::to_string(::getpid()) + "\nURL=" + origin + "/\n";
    platform::writeFileAtomically(file, text);
}

// True when something on this machine already listens on the loopback
// port, which is why a bridge could not have it.
bool portTaken(int port) {
    if (port <= 0) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

class ServeCommand final : public Command {
public:
    ServeCommand() : Command("serve", "the web bridge on 127.0.0.1 and the counter page, until stopped") {
        addUsage("zanpos serve [OPTIONS]");
        app_.add_option("--port", options_.port, "TCP port on 127.0.0.1 and ::1 (0: any free port)")
            ->check(portNumber())
            ->capture_default_str();
        app_.add_option("--token-file", tokenFile_, "where the bridge's token is kept (mode 0600)")
            ->capture_default_str();
        app_.add_flag("--new-token", newToken_, "replace the kept token (open pages then need the new one)");
        app_.add_option("--state-file", stateFile_,
                        "where the address, port and process id of this run are written for a kiosk launcher")
            ->capture_default_str();
        app_.add_option("--allow-origin", origins_,
                        "another origin whose pages may use the bridge (also [BRIDGE] AllowedOrigins in setting.ini)");
        app_.add_option("--dialog-timeout", dialogSeconds_, "seconds an operator box waits for the page")
            ->check(CLI::PositiveNumber)
            ->capture_default_str();
        app_.add_option("--idle-timeout", idleSeconds_, "seconds after which a silent page's objects are released")
            ->check(CLI::PositiveNumber)
            ->capture_default_str();
        app_.add_flag("--verbose", options_.verbose, "log every request (never argument values)");
        app_.footer("Stops on SIGINT, SIGTERM or SIGHUP and then removes its state file; the token is kept.");
    }

    int run() override;

private:
    bridge::BridgeOptions options_;
    std::string tokenFile_{kDefaultTokenFile};
    std::string stateFile_{kDefaultStateFile};
    std::vector<std::string> origins_;
    double dialogSeconds_ = 120, idleSeconds_ = 60;
    bool newToken_ = false;
};

int ServeCommand::run() {
    bridge::BridgeOptions options = options_;
    options.dialogTimeout = std::chrono::milliseconds(static_cast<long long>(dialogSeconds_ * 1000));
    options.idleTimeout = std::chrono::milliseconds(static_cast<long long>(idleSeconds_ * 1000));

    // The signals that end the bridge are taken by this thread alone.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const fs::path tokenPath = platform::Paths::toHost(tokenFile_);
    const fs::path statePath = platform::Paths::toHost(stateFile_);
    const int wantedPort = options.port;
    try {
        options.allowedOrigins = originsFromSettings();
        options.allowedOrigins.insert(options.allowedOrigins.end(), origins_.begin(), origins_.end());
        InstanceLock lock(tokenPath);  // before the port: the running bridge is named, not its port
        if (!newToken_) options.token = readKeptToken(tokenPath);
        const bool fresh = options.token.empty();  // the bridge makes one
        bridge::Bridge server(std::move(options));
        try {
            server.start();
        } catch (const std::exception&) {
            if (portTaken(wantedPort))
                throw std::runtime_error("port " + std::to_string(wantedPort) +
                                         " is taken: another program listens on 127.0.0.1:" +
                                         std::to_string(wantedPort) + " (choose another with --port)");
            throw;
        }
        if (fresh) keepToken(tokenPath, server.token());
        writeStateFile(statePath, server.origin(), server.port());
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
        ::unlink(statePath.c_str());
    } catch (const std::exception& e) {
        std::cerr << "zanpos serve: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

std::unique_ptr<Command> makeServeCommand() { return std::make_unique<ServeCommand>(); }

}  // namespace zan_pos::cli

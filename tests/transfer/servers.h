#pragma once

// Private servers on loopback for the transfer tests: each starts on a free
// port in its own temporary folder and is stopped (and its folder removed)
// when the object ends, also when a test fails.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zan_pos::test {

// A temporary folder removed with everything in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A child process, stopped with SIGTERM (then SIGKILL) when the object ends.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // The next line of its standard output; throws after `seconds`.
    std::string readLine(int seconds = 20);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

void writeFile(const std::filesystem::path& file, const std::string& content);
std::string readFile(const std::filesystem::path& file);
// Pseudo-random bytes (every byte value occurs, including CR and LF).
std::string randomBytes(std::size_t size, unsigned seed = 1);

class FtpServer {
public:
    FtpServer(std::string user = "reader", std::string password = "s3cret:pw");
    // "127.0.0.1:<port>"
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::filesystem::path root() const { return folder_.path() / "root"; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    int port() const { return port_; }

private:
    std::string user_, password_;
    ScratchFolder folder_{"zan_pos_ftp_"};
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

class HttpServer {
public:
    enum class Security { Plain, Tls };
    explicit HttpServer(std::string user = "reader", std::string password = "s3cret:pw",
                        Security security = Security::Plain);
    std::string url(const std::string& path) const;  // "http(s)://127.0.0.1:<port>" + path
    // The self-signed certificate of a TLS server (for 127.0.0.1).
    std::filesystem::path certificate() const { return folder_.path() / "server.crt"; }
    std::string urlOnHost(const std::string& host, const std::string& path) const;
    std::filesystem::path root() const { return folder_.path() / "root"; }
    // Every request seen so far: "METHOD PATH AUTH".
    std::vector<std::string> requests() const;
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }

private:
    std::string user_, password_;
    ScratchFolder folder_{"zan_pos_http_"};
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
    bool tls_ = false;
};

// A real forwarding proxy with a private configuration and log.
class Proxy {
public:
    Proxy();
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The requests the proxy carried, as its log names them ("GET http://...").
    std::vector<std::string> carried() const;

private:
    ScratchFolder folder_{"zan_pos_proxy_"};
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

// Accepts connections and never sends a byte.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> accepted_;
    std::thread thread_;
};

int freeLoopbackPort();

// Sets environment variables for its lifetime and restores them afterwards.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace zan_pos::test

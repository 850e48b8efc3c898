/*
 * Test helpers that start the servers the transfer tests talk to and read back what those servers
 * saw. FtpServer and HttpServer each run a Python fixture script as a ChildProcess whose stdout is
 * a pipe; the script's first line, "PORT n", gives the port. HttpServer and Proxy keep their logs
 * in folder_, and requests() and carried() reread those logs on every call, so each result covers
 * all traffic so far. SilentServer is a listener thread that accepts connections and never
 * answers. Destructors stop child processes, threads and sockets at the end of each test's scope.
 */
#include "transfer/servers.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace fs = std::filesystem;

namespace zan_pos::test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Fixture scripts live under servers/ in the folder named by ZAN_POS_FIXTURES. Without that
// variable, every server constructor throws before starting a process.
std::string serverScript(const char* name) {
    const char* fixtures = std::getenv("ZAN_POS_FIXTURES");
    if (!fixtures) throw std::runtime_error("ZAN_POS_FIXTURES is not set");
    return std::string(fixtures) + "/servers/" + name;
}

// A server's first stdout line must start with "PORT ". Anything else, such as an error message,
// aborts the test with that text.
int portFromLine(const std::string& line) {
    if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("server did not start: " + line);
    return std::atoi(line.c_str() + 5);
}

// True once something accepts TCP connections on the loopback port. The socket is closed at once,
// so the listener sees a connection that sends nothing.
bool canConnect(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

}  // namespace

// mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the created folder's
// name: the prefix plus six random characters.
ScratchFolder::ScratchFolder(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// The child writes its stdout into the pipe, with stdin and stderr on /dev/null, so the parent
// reads only what the script prints.
ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(pipeFds[0]);
        // execv needs a null-terminated char* array and does not search PATH, so argv[0] must be a
        // full path. If exec fails, the child exits with 127.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent keeps only the read end. Closing its copy of the write end lets read() return 0
    // once no writer is left.
    out_ = pipeFds[0];
}

// SIGTERM first, then up to 100 checks 20 ms apart, about 2 seconds, before SIGKILL. The final
// wait reaps the child either way.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            ::usleep(20000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (out_ >= 0) ::close(out_);
}

// Returns one line without its newline and keeps any extra bytes in pending_ for the next call.
// The deadline covers the whole call, not each read.
std::string ChildProcess::readLine(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("no answer from the server process");
        pollfd p{out_, POLLIN, 0};
        // A timed-out or interrupted poll loops back to the deadline check.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        // End of file means no process holds the pipe's write end any more.
        if (n <= 0) throw std::runtime_error("the server process ended");
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Creates missing parent folders and writes in binary, replacing any old content.
void writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deterministic for a given seed: each byte is the low 8 bits of one mt19937 draw, so
// randomBytes(300000, 3) gives the same content on every run.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(generator() & 0xff);
    return out;
}

// Binding to port 0 makes the system pick a free port, which getsockname reads back. The socket is
// then closed, so the port is only known free at that moment.
int freeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

FtpServer::FtpServer(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {
    fs::create_directories(root());
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kPython, serverScript("ftp_server.py"), root().string(), user_, password_});
    // Blocks until the script prints its port line or readLine's time limit passes.
    port_ = portFromLine(process_->readLine());
}

HttpServer::HttpServer(std::string user, std::string password, Security security)
    : user_(std::move(user)), password_(std::move(password)), tls_(security == Security::Tls) {
    fs::create_directories(root());
    std::vector<std::string> argv{kPython, serverScript("http_server.py"), root().string(), user_, password_,
                                  (folder_.path() / "requests.log").string()};
    if (tls_) {
        const fs::path key = folder_.path() / "server.key";
        const std::string make = "/usr/bin/openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 "
                                 "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key.string() + "' -out '" +
                                 certificate().string() + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) throw std::runtime_error("cannot make a test certificate");
        argv.push_back(certificate().string());
        argv.push_back(key.string());
    }
    process_ = std::make_unique<ChildProcess>(argv);
    port_ = portFromLine(process_->readLine());
}

std::string HttpServer::url(const std::string& path) const { return urlOnHost("127.0.0.1", path); }

std::string HttpServer::urlOnHost(const std::string& host, const std::string& path) const {
    return (tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

std::vector<std::string> HttpServer::requests() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_.path() / "requests.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Up to five attempts. Each picks a free port, writes a config for it, starts tinyproxy, then
// waits up to 250 × 20 ms = 5 s for the port to accept. Assigning process_ again ends a proxy that
// never came up.
Proxy::Proxy() {
    const fs::path config = folder_.path() / "tinyproxy.conf";
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const int port = freeLoopbackPort();
        writeFile(config, "Port " + std::to_string(port) + "\nListen 127.0.0.1\nLogFile \"" +
                              (folder_.path() / "tinyproxy.log").string() +
                              "\"\nLogLevel Info\nMaxClients 20\nTimeout 30\nAllow 127.0.0.1\n");
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", config.string()});
        for (int i = 0; i < 250; ++i) {
            if (canConnect(port)) {
                port_ = port;
                break;
            }
            ::usleep(20000);
        }
    }
    if (port_ == 0) throw std::runtime_error("the proxy did not start");
}

// From each request line of the proxy log, keeps the text after the first "): ", which is the
// request line the client sent.
std::vector<std::string> Proxy::carried() const {
    std::vector<std::string> requests;
    std::ifstream in(folder_.path() / "tinyproxy.log");
    const std::string marker = "): ";
    for (std::string line; std::getline(in, line);) {
        if (line.find("Request (file descriptor") == std::string::npos) continue;
        requests.push_back(line.substr(line.find(marker) + marker.size()));
    }
    return requests;
}

// Records, for each variable, whether it was set and its old value, then overrides it for this
// process.
ScopedEnvironment::ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

// Restores the old values and unsets variables that were absent before.
ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

// Binding to port 0 gives a free loopback port. The thread then accepts every connection and keeps
// it open without reading or writing, so a client waits for an answer that never comes.
SilentServer::SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0)
        throw std::runtime_error("cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 50 ms poll lets the loop see stop_ soon after the destructor sets it.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c >= 0) accepted_.push_back(c);
        }
    });
}

// Joins first, so the thread no longer touches accepted_ when the sockets are closed.
SilentServer::~SilentServer() {
    stop_ = true;
    thread_.join();
    for (int c : accepted_) ::close(c);
    ::close(listener_);
}

}  // namespace zan_pos::test

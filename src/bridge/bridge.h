#pragma once

// The loopback bridge that lets a web page drive the component: create
// objects by ProgID, call their members, read and write their properties,
// receive their events and answer their operator boxes.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zan_pos::bridge {

struct BridgeOptions {
    int port = 8765;                        // 0: any free port
    std::string token;                      // empty: a fresh random token
    std::vector<std::string> allowedOrigins;  // beyond the bridge's own page
    std::chrono::milliseconds dialogTimeout{std::chrono::minutes(2)};
    std::chrono::milliseconds idleTimeout{std::chrono::minutes(1)};   // a page's session without a sign of life
    std::chrono::milliseconds heartbeat{std::chrono::seconds(10)};    // a silent WebSocket is pinged
    std::chrono::milliseconds readTimeout{std::chrono::seconds(10)};  // one request's header and body
    std::chrono::milliseconds keepAliveTimeout{std::chrono::seconds(30)};  // a connection between requests
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxBodyBytes = 1 << 20;
    std::size_t maxConnections = 256;  // past it the connection idle longest is closed
    int maxDepth = 8;
    std::size_t threads = 64;    // calls under way, some waiting for the operator
    std::size_t ioThreads = 2;   // every connection's reading and writing
    bool verbose = false;      // one log line per request (never an argument value)
    std::function<void(std::string_view)> log;  // default: standard error
};

class Bridge {
public:
    explicit Bridge(BridgeOptions options);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Listens on 127.0.0.1 and ::1 (the same port) and installs the
    // bridge's operator and reader guard as the process's services until
    // stop(). Throws std::runtime_error when either address cannot be had.
    void start();
    // Ends every session (boxes still open get the unattended answer), waits
    // for the requests under way, stops listening, restores the services.
    void stop();

    int port() const;
    const std::string& token() const;
    // "http://127.0.0.1:PORT"
    std::string origin() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zan_pos::bridge

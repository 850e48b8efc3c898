#pragma once

// The loopback HTTP bridge that lets a web page drive the component: create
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
    std::chrono::milliseconds idleTimeout{std::chrono::minutes(1)};
    std::chrono::milliseconds heartbeat{std::chrono::seconds(10)};
    std::size_t maxBodyBytes = 1 << 20;
    int maxDepth = 8;
    std::size_t threads = 64;  // event streams and calls waiting for the operator each hold one
    bool verbose = false;      // one log line per request (never an argument value)
    std::function<void(std::string_view)> log;  // default: standard error
};

class Bridge {
public:
    explicit Bridge(BridgeOptions options);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Listens on 127.0.0.1 and installs the bridge's operator and reader
    // guard as the process's services until stop(). Throws
    // std::runtime_error when the port cannot be had.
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

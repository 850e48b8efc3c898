#pragma once

// A bridge started by the test on a free loopback port over the usual test
// environment (temporary drive, scripted reader and operator, fake clock),
// and a client that talks to it over real HTTP and a page's WebSocket.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/http_client.h"
#include "support/test_environment.h"

namespace zan_pos::test {

using nlohmann::json;
using namespace std::chrono_literals;

// A page's WebSocket, read on a thread of its own: the first message shows
// the token (and the session to resume); every message that comes back is
// kept.
class EventStream {
public:
    EventStream(int port, const std::string& token, const std::string& session);
    ~EventStream();
    // Waits (at most 10 s) until a message matches; the match, or null.
    json waitFor(const std::function<bool(const json&)>& match);
    std::vector<json> events();
    // Sends one message (an API request) on the socket.
    void send(const json& message);
    // True once the bridge closed the socket.
    bool waitClosed(std::chrono::milliseconds deadline);

private:
    struct Socket;
    std::unique_ptr<Socket> socket_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<json> events_;
    bool closed_ = false;
    std::thread reader_;
};

class BridgeTest : public ::testing::Test {
protected:
    // Options with short time-outs; a test may change them before start().
    BridgeTest();
    ~BridgeTest() override;

    void start();

    Reply post(const std::string& path, const json& body, Headers extra = {});
    Reply postRaw(const std::string& path, const std::string& body, const Headers& headers);
    Headers auth() const;

    std::string openSession();
    std::string create(const std::string& session, const std::string& progId);
    Reply call(const std::string& object, const std::string& member, json args = json::array());
    bool logged(const std::string& text);

    TestEnvironment env;
    bridge::BridgeOptions options;
    std::unique_ptr<bridge::Bridge> bridge;
    std::vector<std::string> logLines;
    std::mutex logMutex;
};

}  // namespace zan_pos::test

#pragma once

// A bridge started by the test on a free loopback port over the usual test
// environment (temporary drive, scripted reader and operator, fake clock),
// and a client that talks to it over real HTTP.

#include <gtest/gtest.h>
#include <httplib.h>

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
#include "support/test_environment.h"

namespace zan_pos::test {

using nlohmann::json;
using namespace std::chrono_literals;

struct Reply {
    int status = 0;
    json body;
    httplib::Headers headers;
};

// Reads a session's event stream on a thread of its own.
class EventStream {
public:
    EventStream(int port, const std::string& token, const std::string& session);
    ~EventStream();
    // Waits (at most 10 s) until an event matches; the match, or null.
    json waitFor(const std::function<bool(const json&)>& match);
    std::vector<json> events();

private:
    void parse();

    std::mutex m_;
    std::condition_variable cv_;
    std::string buffer_;
    std::vector<json> events_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

class BridgeTest : public ::testing::Test {
protected:
    // Options with short time-outs; a test may change them before start().
    BridgeTest();
    ~BridgeTest() override;

    void start();

    Reply post(const std::string& path, const json& body, httplib::Headers extra = {});
    Reply postRaw(const std::string& path, const std::string& body, const httplib::Headers& headers);
    httplib::Headers auth() const;

    std::string openSession();
    std::string create(const std::string& session, const std::string& progId);
    Reply call(const std::string& object, const std::string& member, json args = json::array());

    TestEnvironment env;
    bridge::BridgeOptions options;
    std::unique_ptr<bridge::Bridge> bridge;
    std::vector<std::string> logLines;
    std::mutex logMutex;
};

}  // namespace zan_pos::test

// The server's threads under handlers that block: every other connection is
// still answered, whichever thread the blocked ones hold, and the server stops
// cleanly once they end.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/http_server.h"
#include "bridge/raw_socket.h"

namespace zan_pos::test {
namespace {

using namespace std::chrono_literals;
namespace http = boost::beast::http;
using bridge::Request;
using bridge::Response;

// "/block" holds its thread until the test lets it go; anything else is
// answered at once.
class BlockingHandler final : public bridge::RequestHandler {
public:
    void onRequest(Request request, Respond respond) override {
        if (request.target() == "/block") {
            std::unique_lock lock(m_);
            ++blocked_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        Response r{http::status::ok, 11};
        r.body() = std::string(request.target());
        respond(std::move(r));
    }
    Response refusal(int status) override { return Response{static_cast<http::status>(status), 11}; }
    std::unique_ptr<Response> checkUpgrade(const Request&) override {
        return std::make_unique<Response>(http::status::not_found, 11);
    }
    void onUpgrade(boost::beast::tcp_stream, Request, bridge::ConnectionRegistry::Slot) override {}

    bool blocked(int n) {
        std::unique_lock lock(m_);
        return changed_.wait_for(lock, 10s, [&] { return blocked_ >= n; });
    }
    void release() {
        std::lock_guard lock(m_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable changed_;
    int blocked_ = 0;
    bool released_ = false;
};

std::string request(int port, const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// The body of an answer read within `wait`; empty when none came.
std::string answer(RawSocket& s, std::chrono::milliseconds wait) {
    const std::string text = s.readResponse(wait);
    const auto at = text.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : text.substr(at + 4);
}

TEST(ServerThreads, BlockedHandlersDoNotHoldUpOtherConnections) {
    struct Case {
        const char* what;
        std::size_t ioThreads, spareThreads;
        int blocking;  // connections whose handler blocks the thread it runs on
        bool quietFirst;  // long enough without a request for the watchdog to sleep
    };
    const Case cases[] = {
        {"the only I/O thread held", 1, 1, 1, false},
        {"a spare thread held as well", 2, 2, 2, false},
        {"held after a quiet spell", 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        BlockingHandler handler;
        bridge::ServerLimits limits;
        limits.ioThreads = c.ioThreads;
        limits.handlerThreads = c.spareThreads;
        bridge::HttpServer server(limits, handler);
        const int port = server.start(0);
        // Whatever fails, the blocked handlers end before the server stops.
        const std::shared_ptr<void> releaseAtEnd(nullptr, [&](void*) { handler.release(); });
        if (c.quietFirst) std::this_thread::sleep_for(2 * bridge::ServerThreads::kQuietTicks * bridge::ServerThreads::kTick);

        // Each blocking request holds the thread that reads it (the one that
        // also accepts, at first); the quick ones come after, on any thread.
        std::vector<std::unique_ptr<RawSocket>> held;
        for (int i = 0; i < c.blocking; ++i) {
            held.push_back(std::make_unique<RawSocket>("127.0.0.1", port));
            ASSERT_TRUE(held.back()->send(request(port, "/block"))) << c.what;
            ASSERT_TRUE(handler.blocked(i + 1)) << c.what;
        }
        for (int i = 0; i < 4; ++i) {
            RawSocket quick("127.0.0.1", port);
            ASSERT_TRUE(quick.send(request(port, "/quick"))) << c.what;
            EXPECT_EQ(answer(quick, 5s), "/quick") << c.what << ", connection " << i;
        }
        handler.release();
        for (auto& s : held) EXPECT_EQ(answer(*s, 5s), "/block") << c.what;
        // Back on their own threads: still answering, then a clean stop.
        RawSocket after("127.0.0.1", port);
        ASSERT_TRUE(after.send(request(port, "/after"))) << c.what;
        EXPECT_EQ(answer(after, 5s), "/after") << c.what;
        server.stop();
    }
}

}  // namespace
}  // namespace zan_pos::test

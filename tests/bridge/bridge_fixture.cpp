/*
 * Helpers that drive a bridge over real HTTP and over its WebSocket event stream. BridgeTest holds
 * options a test may change before start() builds and starts the bridge. post() adds the bearer
 * token, and every request opens a new client on the bridge's port. EventStream connects to /ws
 * and sends the token and optional session as its first message. A background thread then collects
 * each message into a list that waitFor and events read under a mutex.
 */
#include "bridge/bridge_fixture.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>

namespace zan_pos::test {

namespace beast = boost::beast;
namespace asio = boost::asio;

struct EventStream::Socket {
    asio::io_context io;
    beast::websocket::stream<asio::ip::tcp::socket> ws{io};
};

// If the connect, the handshake or the hello fails, the stream is left closed with no reader
// thread. waitClosed then returns true at once and waitFor finds nothing.
EventStream::EventStream(int port, const std::string& token, const std::string& session)
    : socket_(std::make_unique<Socket>()) {
    beast::error_code ec;
    socket_->ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
    // Each step runs only after the previous one succeeded, so ec holds the first error.
    if (!ec) socket_->ws.handshake("127.0.0.1:" + std::to_string(port), "/ws", ec);
    json hello{{"token", token}};
    if (!session.empty()) hello["session"] = session;
    if (!ec) socket_->ws.write(asio::buffer(hello.dump()), ec);
    if (ec) {
        closed_ = true;
        return;
    }
    reader_ = std::thread([this] {
        beast::flat_buffer buffer;
        for (;;) {
            beast::error_code e;
            socket_->ws.read(buffer, e);
            std::lock_guard lock(m_);
            if (e) {
                closed_ = true;
                cv_.notify_all();
                return;
            }
            // Parsing without exceptions stores a frame that is not JSON as a discarded value
            // instead of ending the thread.
            events_.push_back(json::parse(beast::buffers_to_string(buffer.data()), nullptr, false));
            // Empties the buffer so the next read does not append to this message.
            buffer.consume(buffer.size());
            cv_.notify_all();
        }
    });
}

EventStream::~EventStream() {
    // Ends the blocked read from outside: the page goes away.
    beast::error_code ignored;
    // Shutting down the socket makes the reader's blocked read fail, so the thread sets closed_
    // and returns, and the join cannot hang.
    socket_->ws.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    if (reader_.joinable()) reader_.join();
}

void EventStream::send(const json& message) {
    beast::error_code ignored;
    socket_->ws.write(asio::buffer(message.dump()), ignored);
}

// Returns the first matching event, including one received before the call. After ten seconds
// without a match it returns a null json, and each notify re-runs the search.
json EventStream::waitFor(const std::function<bool(const json&)>& match) {
    std::unique_lock lock(m_);
    json found;
    cv_.wait_for(lock, 10s, [&] {
        for (const auto& e : events_)
            if (match(e)) {
                found = e;
                return true;
            }
        return false;
    });
    return found;
}

bool EventStream::waitClosed(std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, deadline, [&] { return closed_; });
}

std::vector<json> EventStream::events() {
    std::lock_guard lock(m_);
    return events_;
}

BridgeTest::BridgeTest() {
    // Port 0 has the bridge take a free port, which tests read back through bridge->port(). The
    // short timeouts and heartbeat keep idle and dialog cases quick.
    options.port = 0;
    options.dialogTimeout = 5s;
    options.idleTimeout = 5s;
    options.heartbeat = 200ms;
    options.maxBodyBytes = 64 * 1024;
    options.verbose = true;
    // Appends under logMutex, the lock tests take when they read logLines.
    options.log = [this](std::string_view line) {
        std::lock_guard lock(logMutex);
        logLines.emplace_back(line);
    };
}

BridgeTest::~BridgeTest() {
    if (bridge) bridge->stop();
}

void BridgeTest::start() {
    bridge = std::make_unique<bridge::Bridge>(options);
    bridge->start();
}

Headers BridgeTest::auth() const { return {{"Authorization", "Bearer " + bridge->token()}}; }

Reply BridgeTest::postRaw(const std::string& path, const std::string& body, const Headers& headers) {
    HttpClient client(bridge->port());
    // A request that gets no response yields a default Reply rather than an exception.
    return client.Post(path, headers, body).value_or(Reply{});
}

Reply BridgeTest::post(const std::string& path, const json& body, Headers extra) {
    Headers headers = auth();
    // A header passed in replaces the default one of that name instead of being added beside it,
    // so a test can send other Authorization values through post().
    for (auto& [name, value] : extra) {
        headers.erase(name);
        headers.emplace(name, value);
    }
    return postRaw(path, body.dump(), headers);
}

std::string BridgeTest::openSession() {
    const Reply r = post("/api/session", json::object());
    EXPECT_EQ(r.status, 200);
    // Returns an empty string when the field is missing, after the EXPECT above has recorded the
    // failure.
    return r.body.value("session", "");
}

std::string BridgeTest::create(const std::string& session, const std::string& progId) {
    const Reply r = post("/api/create", {{"session", session}, {"progId", progId}});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("object")) << r.body.dump();
    return r.body.value("object", "");
}

Reply BridgeTest::call(const std::string& object, const std::string& member, json args) {
    return post("/api/call", {{"object", object}, {"member", member}, {"args", std::move(args)}});
}

bool BridgeTest::logged(const std::string& text) {
    std::lock_guard lock(logMutex);
    return std::any_of(logLines.begin(), logLines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace zan_pos::test

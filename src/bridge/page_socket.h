#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "bridge/api.h"
#include "bridge/access_guard.h"
#include "bridge/connection_registry.h"
#include "bridge/http_server.h"
#include "bridge/object_table.h"

namespace zan_pos::bridge {

// What a page's WebSocket needs of the bridge.
struct PageSocketContext {
    const AccessGuard& guard;
    ObjectTable& table;
    const BridgeOptions& options;
    // Runs an API request where it may block; `done` gets the answer.
    std::function<void(std::string path, std::string body, std::function<void(ApiAnswer)> done)> runRequest;
};

// One page's WebSocket. The first message carries the token (never the
// address) and the session to resume, if any:
//   {"token": T, "session": S}  ->  {"type": "hello", "session", "resumed", ...}
// Then the bridge sends the session's events, boxes and box closings, and
// the page may send API requests, answered in order of completion:
//   {"id": N, "path": "/api/call", "body": {...}}  ->  {"type": "reply", "id": N, "status", "body"}
class PageSocket : public std::enable_shared_from_this<PageSocket> {
public:
    PageSocket(boost::beast::tcp_stream stream, PageSocketContext& context, ConnectionRegistry::Slot slot);
    void start(Request upgrade);

private:
    void read();
    void onMessage(const std::string& text);
    void greet(const std::string& text);
    void request(const std::string& text);
    void send(std::string message);
    void writeNext();
    void flushEvents();
    void fail(int status, std::string_view description);
    void close();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    PageSocketContext& context_;
    ConnectionRegistry::Slot slot_;
    boost::beast::flat_buffer in_;
    std::deque<std::string> out_;
    bool writing_ = false;
    bool closing_ = false;
    bool closeAfterWrite_ = false;  // a last message, then the close
    boost::asio::steady_timer greetingDeadline_;
    std::shared_ptr<Session> session_;
    std::uint64_t stream_ = 0;
};

}  // namespace zan_pos::bridge

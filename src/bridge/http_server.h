#pragma once

// The bridge's HTTP/1.1 server on both loopback addresses: a few I/O threads
// carry every connection (see server_threads.h); limits are enforced while a
// request is read, before anything is allocated for it.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/connection_registry.h"
#include "bridge/server_threads.h"

namespace zan_pos::bridge {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

struct ServerLimits {
    std::size_t maxHeaderBytes = 16 * 1024;  // the request line and every header: 431 past it
    std::size_t maxBodyBytes = 1 << 20;      // however it is sent: 413 past it
    std::chrono::milliseconds readTimeout{std::chrono::seconds(10)};  // one request's header and body
    std::chrono::milliseconds keepAliveTimeout{std::chrono::seconds(30)};  // a connection without a request
    std::size_t maxConnections = 256;
    int backlog = 1024;
    std::size_t ioThreads = 2;
    // Spare threads, for a handler that blocks: while it keeps at most this
    // many requests at once, every other connection is served again within
    // a tick or two (ServerThreads::kTick).
    std::size_t handlerThreads = 0;
};

class RequestHandler {
public:
    // Sends the response of one request; callable once, from any thread.
    using Respond = std::function<void(Response)>;
    virtual ~RequestHandler() = default;

    // Runs on a thread of the server, inside the connection, which has
    // nothing else under way until `respond` is called. It may block in as
    // many requests at once as the server has handler threads, no more:
    // other slow work goes elsewhere and calls `respond` when done.
    virtual void onRequest(Request request, Respond respond) = 0;
    // A request the server refuses by itself (status 413, 415, 431).
    virtual Response refusal(int status) = 0;
    // A WebSocket upgrade: nullptr to take it (then onUpgrade), or the
    // refusal to send.
    virtual std::unique_ptr<Response> checkUpgrade(const Request& request) = 0;
    virtual void onUpgrade(boost::beast::tcp_stream stream, Request request, ConnectionRegistry::Slot slot) = 0;
};

class HttpServer {
public:
    HttpServer(ServerLimits limits, RequestHandler& handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:port and [::1]:port (port 0: a free port both
    // have) and starts the I/O threads. Throws std::runtime_error naming the
    // address it could not have.
    int start(int port);
    // Stops accepting, closes every connection, ends the I/O threads.
    void stop();

    const ServerLimits& limits() const { return limits_; }
    ConnectionRegistry& connections() { return registry_; }

private:
    void accept(std::size_t which);

    ServerLimits limits_;
    RequestHandler& handler_;
    ConnectionRegistry registry_;  // outlives the connections the I/O contexts still hold
    ServerThreads threads_;
    std::vector<boost::asio::ip::tcp::acceptor> acceptors_;
    bool running_ = false;
};

}  // namespace zan_pos::bridge

#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "bridge/http_server.h"

namespace zan_pos::bridge {

// One client connection: reads a request within the limits, hands it to
// the handler, writes the response, and waits for the next one while the
// client keeps the connection alive.
//
// Its time-outs are one deadline for the whole connection, moved as it goes
// from waiting to reading to answering. Moving it costs nothing: the one
// timer is set again only when it would fire too late, and otherwise finds
// a later deadline when it fires and waits on. (A timer set and cancelled
// per read would post a cancelled wait to the I/O queue every request.)
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(boost::asio::ip::tcp::socket socket, const ServerLimits& limits, RequestHandler& handler,
                   ConnectionRegistry::Slot slot);
    void start();

private:
    void waitForRequest();
    void readHeader();
    // Parses what the buffer holds, up to the end of the header or of the
    // whole message: false when that takes more than the buffer holds.
    bool parseBuffered(bool wholeMessage, boost::beast::error_code& ec);
    void onHeader(boost::beast::error_code ec);
    void onBody(boost::beast::error_code ec);
    void dispatch();
    void send(Response response);
    void write(Response response);
    void afterWrite(boost::beast::error_code ec, bool keepAlive);
    void refuse(int status);
    void drain();
    void closeWhenAnswered();
    void close();

    using Clock = std::chrono::steady_clock;
    void expireAfter(Clock::duration d) { deadline_ = Clock::now() + d; }
    void neverExpire() { deadline_ = Clock::time_point::max(); }
    // Before each wait for the client: makes sure the timer fires by the
    // deadline.
    void watch();
    void onTimer(boost::system::error_code ec);

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point timerAt_ = Clock::time_point::max();  // max: no wait of the timer under way
    const ServerLimits& limits_;
    RequestHandler& handler_;
    ConnectionRegistry::Slot slot_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::optional<Response> response_;
    std::array<char, 16384> discard_{};
    std::size_t drained_ = 0;
    bool upgraded_ = false;
    bool closed_ = false;
    // A request is with the handler or its answer being written; read by a
    // worker's thread as well.
    std::atomic<bool> busy_{false};
    std::atomic<bool> closeWhenAnswered_{false};
};

}  // namespace zan_pos::bridge

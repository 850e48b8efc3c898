#include "bridge/http_server.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <stdexcept>

#include "bridge/http_connection.h"

namespace zan_pos::bridge {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr int kFreePortAttempts = 32;
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);
constexpr auto kCloseGrace = std::chrono::milliseconds(200);

std::string addressText(const tcp::endpoint& e) {
    return e.address().is_v6() ? "[" + e.address().to_string() + "]:" + std::to_string(e.port())
                               : e.address().to_string() + ":" + std::to_string(e.port());
}

// A listening socket on one address; the error names it. Never shares the
// port with another listener (no SO_REUSEPORT).
tcp::acceptor listenOn(asio::io_context& io, const tcp::endpoint& at, int backlog) {
    tcp::acceptor acceptor(io);
    boost::system::error_code ec;
    // Each step runs only if every step before it succeeded, so the first failure is the one
    // reported, together with the endpoint.
    acceptor.open(at.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    // v6_only keeps the ::1 socket off the IPv4 side, which has its own acceptor.
    if (!ec && at.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor.bind(at, ec);
    if (!ec) acceptor.listen(backlog, ec);
    if (ec) throw std::system_error(ec, "cannot listen on " + addressText(at));
    return acceptor;
}

}  // namespace

// The threads are created here, but they run only once start calls threads_.start().
HttpServer::HttpServer(ServerLimits limits, RequestHandler& handler)
    : limits_(limits),
      handler_(handler),
      registry_(limits.maxConnections),
      threads_(limits.ioThreads, limits.handlerThreads) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::start(int port) {
    const auto v4 = asio::ip::make_address("127.0.0.1");
    const auto v6 = asio::ip::make_address("::1");
    // An explicit port gets exactly one try, so a port that is already taken fails at once.
    int attempts = port == 0 ? kFreePortAttempts : 1;
    for (;;) {
        acceptors_.clear();
        try {
            acceptors_.push_back(listenOn(threads_.first(), {v4, static_cast<unsigned short>(port)}, limits_.backlog));
            // With port 0, the port the kernel picked is read back here so that ::1 binds to the
            // same number.
            const unsigned short chosen = acceptors_.front().local_endpoint().port();
            acceptors_.push_back(listenOn(threads_.first(), {v6, chosen}, limits_.backlog));
            port = chosen;
            break;
        } catch (const std::system_error& e) {
            // A free port of 127.0.0.1 may be taken on ::1: try another.
            if (--attempts > 0 && acceptors_.size() == 1) continue;
            // Any other failure (the IPv4 bind itself, or the last attempt) drops both sockets. It
            // rethrows as runtime_error, keeping the address in the message.
            acceptors_.clear();
            throw std::runtime_error(e.what());
        }
    }
    for (std::size_t i = 0; i < acceptors_.size(); ++i) accept(i);
    running_ = true;
    threads_.start();
    return port;
}

void HttpServer::accept(std::size_t which) {
    // Each connection stays on one of the I/O threads' contexts, in turn.
    acceptors_[which].async_accept(asio::make_strand(threads_.next()), [this, which](boost::system::error_code ec,
                                                                                     tcp::socket socket) {
        // operation_aborted comes from stop closing the acceptor. The is_open check also ends the
        // loop if that close raced with a completion.
        if (ec == asio::error::operation_aborted || !acceptors_[which].is_open()) return;
        if (ec) {
            // Out of descriptors, say: try again shortly rather than spin.
            auto timer = std::make_shared<asio::steady_timer>(threads_.first(), kAcceptRetry);
            timer->async_wait([this, which, timer](boost::system::error_code) {
                if (acceptors_[which].is_open()) accept(which);
            });
            return;
        }
        socket.set_option(tcp::no_delay(true), ec);
        // admit yields an empty slot once maxConnections are in use. A granted slot moves into the
        // connection.
        if (ConnectionRegistry::Slot slot = registry_.admit()) {
            std::make_shared<HttpConnection>(std::move(socket), limits_, handler_, std::move(slot))->start();
        } else {
            socket.close(ec);  // every connection is busy
        }
        // The accept is re-armed after every socket, whether it was admitted or not.
        accept(which);
    });
}

void HttpServer::stop() {
    // running_ is set only after a successful start, so a second stop, or a stop after a failed
    // start, does nothing.
    if (!running_) return;
    running_ = false;
    asio::post(threads_.first(), [this] {
        for (auto& a : acceptors_) {
            boost::system::error_code ignored;
            a.close(ignored);
        }
    });
    registry_.closeAll();
    // The closes run on the I/O threads; then whatever is left ends there.
    threads_.stop(kCloseGrace);
    // The acceptors are destroyed only after the threads have stopped, so no accept handler can
    // still touch them.
    acceptors_.clear();
}

}  // namespace zan_pos::bridge

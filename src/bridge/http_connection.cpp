#include "bridge/http_connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>

#include "bridge/response_text.h"

namespace zan_pos::bridge {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;

namespace {

// Room for a whole header block plus the start of a body: the header limit,
// not the buffer, is what refuses a long header.
constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr std::size_t kReadAhead = 4096;
// What a refused client may still send before the connection closes, so
// that it reads the refusal rather than a reset.
constexpr std::size_t kDrainBytes = 1 << 20;
constexpr auto kDrainTime = std::chrono::seconds(1);

// Content-Encoding the bridge does not decode: anything but identity.
bool encoded(const Request& request) {
    const auto coding = request[http::field::content_encoding];
    return !coding.empty() && !beast::iequals(coding, "identity");
}

// A transfer coding besides chunked (gzip, deflate, ...): the parser would
// hand over the still-coded bytes.
bool transferCoded(const Request& request) {
    const auto coding = request[http::field::transfer_encoding];
    return !coding.empty() && !beast::iequals(coding, "chunked");
}

}  // namespace

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, const ServerLimits& limits, RequestHandler& handler,
                               ConnectionRegistry::Slot slot)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      limits_(limits),
      handler_(handler),
      slot_(std::move(slot)),
      buffer_(kReadBuffer) {}

void HttpConnection::start() {
    std::weak_ptr<HttpConnection> weak = shared_from_this();
    auto executor = socket_.get_executor();
    slot_.setCloser([weak, executor] {
        asio::post(executor, [weak] {
            if (auto self = weak.lock()) self->closeWhenAnswered();
        });
    });
    asio::dispatch(executor, [self = shared_from_this()] { self->waitForRequest(); });
}

void HttpConnection::waitForRequest() {
    slot_.waiting(true);
    if (buffer_.size() > 0) {
        // A request sent before the last answer: in a turn of its own, since
        // an answer may be given from inside the handler of the last one.
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
        return;
    }
    // The first byte may take the keep-alive time; the rest of the request
    // only the read time-out.
    expireAfter(limits_.keepAliveTimeout);
    watch();
    socket_.async_read_some(buffer_.prepare(kReadAhead),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                if (ec) return self->close();
                                self->buffer_.commit(n);
                                self->readHeader();
                            });
}

bool HttpConnection::parseBuffered(bool wholeMessage, beast::error_code& ec) {
    while (!(wholeMessage ? parser_->is_done() : parser_->is_header_done())) {
        if (buffer_.size() == 0) return false;
        const std::size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == http::error::need_more) {
            ec = {};
            return false;
        }
        if (ec) return true;
    }
    return true;
}

void HttpConnection::readHeader() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.maxHeaderBytes));
    parser_->body_limit(limits_.maxBodyBytes);
    expireAfter(limits_.readTimeout);
    // A request usually arrives whole in the read that woke the connection:
    // then it is parsed here, without another read going through the I/O
    // queue.
    beast::error_code ec;
    if (parseBuffered(false, ec)) return onHeader(ec);
    watch();
    http::async_read_header(socket_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
}

void HttpConnection::onHeader(beast::error_code ec) {
    if (ec == http::error::header_limit) return refuse(431);
    if (ec == http::error::body_limit) return refuse(413);  // an announced length past the limit
    if (ec) return close();
    const Request& request = parser_->get();
    if (beast::websocket::is_upgrade(request)) {
        if (auto refused = handler_.checkUpgrade(request)) {
            refused->keep_alive(false);
            return write(std::move(*refused));
        }
        slot_.waiting(false);
        neverExpire();
        boost::system::error_code ignored;
        timer_.cancel(ignored);
        upgraded_ = true;
        handler_.onUpgrade(beast::tcp_stream(std::move(socket_)), parser_->release(), std::move(slot_));
        return;
    }
    if (encoded(request) || transferCoded(request)) return refuse(415);
    if (parser_->is_done()) return dispatch();
    if (parseBuffered(true, ec)) return onBody(ec);
    watch();
    http::async_read(socket_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code e, std::size_t) { self->onBody(e); });
}

void HttpConnection::onBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuse(413);
    if (ec) return close();
    dispatch();
}

void HttpConnection::dispatch() {
    slot_.waiting(false);
    busy_ = true;
    // A call may wait for the operator for minutes; the client's patience
    // is its own.
    neverExpire();
    Request request = parser_->release();
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    const ServerThreads::HandlerScope inHandler;
    handler_.onRequest(std::move(request), [self = shared_from_this(), version, keepAlive](Response r) {
        r.version(version);
        r.keep_alive(keepAlive && r.keep_alive());
        self->send(std::move(r));
    });
}

void HttpConnection::send(Response response) {
    // Runs on whichever thread has the answer. The connection has nothing
    // else under way while busy, so the answer goes straight to the socket
    // when it fits (the common case: no hand-over back to an I/O thread
    // before the client has it); the rest, if any, is written from the
    // connection's own executor. An answer given inside the connection's
    // handler goes on to the next request at once, without a round through
    // the I/O queue.
    response.prepare_payload();
    const bool again = response.keep_alive();
    std::string text = responseText(response);
    const ssize_t sent = ::send(socket_.native_handle(), text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    const std::size_t done = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    if (done == text.size()) {
        asio::dispatch(socket_.get_executor(), [self = shared_from_this(), again] { self->afterWrite({}, again); });
        return;
    }
    auto rest = std::make_shared<std::string>(std::move(text));
    rest->erase(0, done);
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), rest, again] {
        self->expireAfter(self->limits_.readTimeout);
        self->watch();
        asio::async_write(self->socket_, asio::buffer(*rest),
                          [self, rest, again](beast::error_code ec, std::size_t) { self->afterWrite(ec, again); });
    });
}

void HttpConnection::write(Response response) {
    // A refusal, on the connection's executor.
    response_.emplace(std::move(response));
    response_->prepare_payload();
    busy_ = true;
    expireAfter(limits_.readTimeout);
    watch();
    http::async_write(socket_, *response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        const bool again = self->response_->keep_alive();
        self->response_.reset();
        self->afterWrite(ec, again);
    });
}

void HttpConnection::afterWrite(beast::error_code ec, bool keepAlive) {
    busy_ = false;
    if (ec) return close();
    if (keepAlive && !closeWhenAnswered_) return waitForRequest();
    beast::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    drain();
}

void HttpConnection::refuse(int status) {
    Response response = handler_.refusal(status);
    response.keep_alive(false);
    write(std::move(response));
}

void HttpConnection::drain() {
    expireAfter(kDrainTime);
    watch();
    socket_.async_read_some(asio::buffer(discard_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        self->drained_ += n;
        if (ec || self->drained_ > kDrainBytes) return self->close();
        self->drain();
    });
}

void HttpConnection::closeWhenAnswered() {
    // A request under way still gets its answer.
    if (busy_)
        closeWhenAnswered_ = true;
    else
        close();
}

void HttpConnection::close() {
    if (upgraded_ || closed_) return;  // an upgraded socket belongs to its WebSocket now
    closed_ = true;
    beast::error_code ignored;
    timer_.cancel(ignored);
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    slot_.release();
}

void HttpConnection::watch() {
    if (timerAt_ <= deadline_) return;  // a wait under way fires in time, and then finds the deadline
    timerAt_ = deadline_;
    timer_.expires_at(deadline_);  // cancels a later wait: its handler sees operation_aborted
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) { self->onTimer(ec); });
}

void HttpConnection::onTimer(boost::system::error_code ec) {
    if (ec == asio::error::operation_aborted || closed_ || upgraded_) return;
    timerAt_ = Clock::time_point::max();
    if (deadline_ == Clock::time_point::max()) return;  // nothing to watch (a call under way): the next wait sets it
    if (Clock::now() >= deadline_) return close();      // the read, write or drain under way ends with an error
    watch();
}

}  // namespace zan_pos::bridge

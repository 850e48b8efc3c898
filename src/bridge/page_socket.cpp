/*
 * Serves one page over a WebSocket. start accepts the upgrade with handshake and idle timeouts and
 * a message size limit, then reads one message at a time. The first message must carry a matching
 * token, and optionally a session id to resume, within readTimeout. Each later message is a
 * request passed to context_.runRequest and answered with a reply echoing its id. Outgoing
 * messages queue in out_ and are written one at a time. Session events arrive through a wake-up
 * posted to the socket's executor. close ends everything once.
 */
#include "bridge/page_socket.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/stream_base.hpp>

#include "bridge/request_json.h"

namespace zan_pos::bridge {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using nlohmann::json;

namespace {

// body is inserted as raw JSON. For example, id 7 and status 200 give {"type": "reply", "id": 7,
// "status": 200, "body": {…}}.
std::string replyJson(const json& id, const ApiAnswer& answer) {
    return "{\"type\": \"reply\", \"id\": " + id.dump() + ", \"status\": " + std::to_string(answer.status) +
           ", \"body\": " + answer.json + "}";
}

}  // namespace

PageSocket::PageSocket(beast::tcp_stream stream, PageSocketContext& context, ConnectionRegistry::Slot slot)
    : ws_(std::move(stream)),
      context_(context),
      slot_(std::move(slot)),
      greetingDeadline_(ws_.get_executor()) {}

void PageSocket::start(Request upgrade) {
    std::weak_ptr<PageSocket> weak = shared_from_this();
    auto executor = ws_.get_executor();
    slot_.waiting(true);  // until it has shown the token
    // The closer posts to the socket's executor, so close runs there whichever thread the registry
    // calls it from. The weak pointer lets the registry hold the closer without keeping the socket
    // alive.
    slot_.setCloser([weak, executor] {
        asio::post(executor, [weak] {
            if (auto self = weak.lock()) self->close();
        });
    });
    websocket::stream_base::timeout timeouts;
    timeouts.handshake_timeout = context_.options.readTimeout;
    // A ping after one heartbeat of silence; no answer by the next, gone.
    timeouts.idle_timeout = context_.options.heartbeat * 2;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    // A message larger than maxBodyBytes fails the read, which closes the socket.
    ws_.read_message_max(context_.options.maxBodyBytes);
    ws_.async_accept(upgrade, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->close();
        // The deadline starts only after the handshake. It closes the socket if no session exists
        // by then; a cancel from greet or close arrives as an error and does nothing.
        self->greetingDeadline_.expires_after(self->context_.options.readTimeout);
        self->greetingDeadline_.async_wait([self](beast::error_code e) {
            if (!e && !self->session_) self->close();
        });
        self->read();
    });
}

void PageSocket::read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->close();
        const std::string text = beast::buffers_to_string(self->in_.data());
        // The buffer is emptied before handling, so the next read starts clean.
        self->in_.consume(self->in_.size());
        self->onMessage(text);
        // Reading stops once close has run. A pending closeAfterWrite_ alone keeps reading.
        if (!self->closing_) self->read();
    });
}

void PageSocket::onMessage(const std::string& text) {
    if (!session_)
        greet(text);
    else
        request(text);
}

void PageSocket::greet(const std::string& text) {
    // Parsing without exceptions: invalid text yields a discarded value, which fails is_object.
    const json hello = json::parse(text, nullptr, false);
    if (!hello.is_object() || !hello.contains("token") || !hello["token"].is_string() ||
        !context_.guard.tokenMatches(hello["token"].get<std::string>()))
        return fail(401, Api::statusText(401));
    greetingDeadline_.cancel();
    bool resumed = false;
    if (const auto s = hello.find("session"); s != hello.end() && s->is_string()) {
        try {
            // session throws HttpError 404 for an unknown id; that is caught, and a new session is
            // opened below.
            session_ = context_.table.session(s->get<std::string>());
            resumed = true;
        } catch (const std::exception&) {
            // Gone (the bridge restarted, or it timed out): a new one.
        }
    }
    if (!session_) session_ = context_.table.openSession();
    slot_.waiting(false);
    std::weak_ptr<PageSocket> weak = shared_from_this();
    auto executor = ws_.get_executor();
    // The hello is queued before the stream is attached, so it is written ahead of any event.
    send("{\"type\": \"hello\", \"session\": " + quote(session_->id()) +
         ", \"resumed\": " + (resumed ? "true" : "false") +
         ", \"dialogTimeoutMs\": " + std::to_string(context_.options.dialogTimeout.count()) +
         ", \"idleTimeoutMs\": " + std::to_string(context_.options.idleTimeout.count()) + "}");
    stream_ = session_->attachStream([weak, executor] {
        asio::post(executor, [weak] {
            if (auto self = weak.lock()) self->flushEvents();
        });
    });
}

void PageSocket::request(const std::string& text) {
    const json message = json::parse(text, nullptr, false);
    // The id is echoed exactly as given, or null when it is missing or the message is not an
    // object.
    const json id = message.is_object() ? message.value("id", json()) : json();
    if (!message.is_object() || !message.contains("path") || !message["path"].is_string())
        return send(replyJson(id, Api::refusal(400, "a request names its \"path\"")));
    const std::string path = message["path"].get<std::string>();
    // The body defaults to an empty object and is passed on as serialised text.
    const json body = message.value("body", json::object());
    // The member only labels a lateReply; it is empty when the body has none.
    const std::string member = body.is_object() && body.contains("member") && body["member"].is_string()
                                   ? body["member"].get<std::string>()
                                   : std::string();
    std::weak_ptr<PageSocket> weak = shared_from_this();
    auto executor = ws_.get_executor();
    std::weak_ptr<Session> session = session_;
    // The answer may come from any thread, so it is posted back to this socket's executor before
    // anything touches the socket.
    context_.runRequest(path, body.dump(), [weak, executor, id, path, member, session](ApiAnswer answer) {
        asio::post(executor, [weak, id, path, member, session, answer = std::move(answer)] {
            auto self = weak.lock();
            if (self && !self->closing_) return self->send(replyJson(id, answer));
            // The page went away (a reload) while its call ran: the session's
            // next page learns how it ended.
            if (auto s = session.lock())
                s->post("{\"type\": \"lateReply\", \"path\": " + quote(path) + ", \"member\": " + quote(member) +
                        ", \"status\": " + std::to_string(answer.status) + ", \"body\": " + answer.json + "}");
        });
    });
}

void PageSocket::flushEvents() {
    if (!session_ || closing_) return;
    std::vector<std::string> events;
    // A zero wait takes only what is already queued. False means this stream is no longer the
    // session's current one.
    if (!session_->nextEvents(stream_, std::chrono::milliseconds(0), events)) {
        // A newer page took the session over, or it closed.
        closeAfterWrite_ = true;
        send(session_->closed() ? "{\"type\": \"sessionEnded\"}" : "{\"type\": \"replaced\"}");
        return;
    }
    for (auto& e : events) send(std::move(e));
}

void PageSocket::send(std::string message) {
    if (closing_) return;
    out_.push_back(std::move(message));
    // Only one async_write is in flight at a time; writeNext chains the rest of the queue.
    if (!writing_) writeNext();
}

void PageSocket::writeNext() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        // The front is popped only on completion, success or not, since the write's buffer pointed
        // into it until now.
        self->out_.pop_front();
        if (ec) return self->close();
        if (!self->out_.empty()) return self->writeNext();
        self->writing_ = false;
        // Once the queue drains after fail or a takeover, the closing handshake runs and then the
        // socket closes.
        if (self->closeAfterWrite_) {
            self->ws_.async_close(websocket::close_code::normal, [self](beast::error_code) { self->close(); });
        }
    });
}

void PageSocket::fail(int status, std::string_view description) {
    closeAfterWrite_ = true;
    send("{\"type\": \"error\", \"status\": " + std::to_string(status) + ", \"description\": " + quote(description) +
         "}");
}

void PageSocket::close() {
    // close is reached from read and write errors, the greeting deadline and the registry's
    // closer; this flag makes every call after the first do nothing.
    if (closing_) return;
    closing_ = true;
    greetingDeadline_.cancel();
    if (session_) session_->detachStream(stream_);
    slot_.release();
    beast::error_code ignored;
    // Shut down and then close; errors are ignored because the socket is ending either way.
    beast::get_lowest_layer(ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
}

}  // namespace zan_pos::bridge

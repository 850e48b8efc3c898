/*
 * Sends one HTTP/1.1 request at a time over a single connection that is opened only when needed.
 * The answer becomes a Reply whose headers have case-insensitive keys and whose body is kept both
 * as text and as parsed JSON. connect builds the stream and bounds its blocking waits. request
 * reuses the stream while the server keeps it alive, and drops it on an error or when the answer
 * closes the connection.
 */
#include "bridge/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sys/socket.h>
#include <sys/time.h>

namespace zan_pos::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;

namespace {
constexpr auto kWait = std::chrono::seconds(30);
}

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Casting to unsigned char keeps tolower defined for bytes above 127, so "content-type"
        // and "Content-Type" are the same key.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

std::string Reply::header(const std::string& name) const {
    // With repeated names, the multimap's find returns one matching value; a missing header gives
    // an empty string.
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

HttpClient::HttpClient(int port, std::string host) : port_(port), host_(std::move(host)) {}

HttpClient::~HttpClient() = default;

bool HttpClient::connect() {
    stream_ = std::make_unique<beast::tcp_stream>(io_);
    beast::error_code ec;
    // make_address parses only a literal address and looks up no name. On failure stream_ stays
    // null, so the next request dials again.
    stream_->socket().connect({asio::ip::make_address(host_), static_cast<unsigned short>(port_)}, ec);
    if (ec) {
        stream_.reset();
        return false;
    }
    stream_->socket().set_option(asio::ip::tcp::no_delay(true), ec);
    // Blocking reads and writes give up rather than hang a test.
    const timeval wait{std::chrono::duration_cast<std::chrono::seconds>(kWait).count(), 0};
    ::setsockopt(stream_->socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(stream_->socket().native_handle(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    return true;
}

std::optional<Reply> HttpClient::request(const std::string& method, const std::string& target,
                                         const Headers& headers, const std::string& body) {
    // A second attempt happens only when a reused connection fails, for example one the server
    // closed while idle. That stream is dropped, and the next pass is fresh: if that one fails
    // too, the call ends.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fresh = !stream_;
        if (fresh && !connect()) return std::nullopt;
        http::request<http::string_body> req{http::string_to_verb(method), target, 11};
        // IPv6 literals contain colons and need brackets in Host, so "::1" is sent as
        // "[::1]:port".
        const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
        req.set(http::field::host, host + ":" + std::to_string(port_));
        for (const auto& [name, value] : headers) req.set(name, value);
        if (method == "POST") {
            // A Content-Type given by the caller is kept. prepare_payload then sets Content-Length
            // from the body.
            if (req[http::field::content_type].empty()) req.set(http::field::content_type, "application/json");
            req.body() = body;
            req.prepare_payload();
        }
        beast::error_code ec;
        http::write(*stream_, req, ec);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // The limit is raised to 64 MiB so that large answers still parse whole.
        parser.body_limit(64u << 20);
        if (!ec) http::read(*stream_, buffer, parser, ec);
        if (ec) {
            stream_.reset();
            if (!fresh) continue;  // the kept connection had been closed: once more on a new one
            return std::nullopt;
        }
        auto res = parser.release();
        Reply r;
        r.status = static_cast<int>(res.result_int());
        for (const auto& field : res) r.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        r.text = res.body();
        // With exceptions off, a body that is not JSON, including an empty one, parses to a
        // discarded value instead of throwing.
        r.body = nlohmann::json::parse(r.text, nullptr, false);
        // When the server will close the connection, the next request has to reconnect.
        if (!res.keep_alive()) stream_.reset();
        return r;
    }
    return std::nullopt;
}

}  // namespace zan_pos::test

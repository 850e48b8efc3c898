#pragma once

// A small HTTP/1.1 and WebSocket client for the bridge tests, on Beast: one
// kept-alive connection per client, every wait bounded.

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zan_pos::test {

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, NoCaseLess>;

struct Reply {
    int status = 0;  // 0: no answer (connection refused, reset, timed out)
    nlohmann::json body;  // the body as JSON (discarded when it is not)
    std::string text;     // the body as sent
    Headers headers;

    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

class HttpClient {
public:
    explicit HttpClient(int port, std::string host = "127.0.0.1");
    ~HttpClient();

    // nullopt when there was no answer.
    std::optional<Reply> request(const std::string& method, const std::string& target, const Headers& headers = {},
                                 const std::string& body = "");
    std::optional<Reply> Get(const std::string& target, const Headers& headers = {}) {
        return request("GET", target, headers);
    }
    std::optional<Reply> Options(const std::string& target, const Headers& headers = {}) {
        return request("OPTIONS", target, headers);
    }
    std::optional<Reply> Post(const std::string& target, const Headers& headers, const std::string& body) {
        return request("POST", target, headers, body);
    }

private:
    bool connect();

    int port_;
    std::string host_;
    boost::asio::io_context io_;
    std::unique_ptr<boost::beast::tcp_stream> stream_;
};

}  // namespace zan_pos::test

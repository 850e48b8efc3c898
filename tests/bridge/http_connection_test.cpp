// Answers the socket cannot take at once: what did not fit goes out after
// the rest, in order and whole, while the client reads late and slowly.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "bridge/http_server.h"
#include "bridge/raw_socket.h"

namespace zan_pos::test {
namespace {

using namespace std::chrono_literals;
namespace http = boost::beast::http;
using bridge::Request;
using bridge::Response;

// Every byte tells where it stands, so that a lost, repeated or reordered
// piece shows.
std::string numbered(std::size_t size) {
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + ",";
    text.resize(size);
    return text;
}

class LargeAnswers final : public bridge::RequestHandler {
public:
    explicit LargeAnswers(std::string body) : body_(std::move(body)) {}
    void onRequest(Request, Respond respond) override {
        Response r{http::status::ok, 11};
        r.body() = body_;
        respond(std::move(r));
    }
    Response refusal(int status) override { return Response{static_cast<http::status>(status), 11}; }
    std::unique_ptr<Response> checkUpgrade(const Request&) override {
        return std::make_unique<Response>(http::status::not_found, 11);
    }
    void onUpgrade(boost::beast::tcp_stream, Request, bridge::ConnectionRegistry::Slot) override {}

private:
    std::string body_;
};

TEST(HttpConnection, AnAnswerLargerThanTheSocketTakesArrivesWholeAndTheConnectionGoesOn) {
    const std::string body = numbered(32 << 20);  // far more than a loopback socket buffers
    LargeAnswers handler(body);
    bridge::HttpServer server(bridge::ServerLimits{}, handler);
    const int port = server.start(0);
    RawSocket s("127.0.0.1", port);
    const std::string request = "GET /large HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(s.send(request));
        std::this_thread::sleep_for(200ms);  // the server meets a full socket
        const std::string answer = s.readResponse(20s);
        const auto at = answer.find("\r\n\r\n");
        ASSERT_NE(at, std::string::npos) << i;
        EXPECT_TRUE(answer.substr(at + 4) == body) << "answer " << i << " differs from what was sent";
    }
    server.stop();
}

}  // namespace
}  // namespace zan_pos::test

// Feeds raw bytes as a client could send them to the bridge: the request
// is read by the same HTTP parser with the bridge's header and body limits,
// checked by the bridge's guard (a token, the loopback port, one extra
// allowed origin) and, when it passes, its body handled by the API with a
// real object table. Beyond "no crash": a request passes the guard only
// addressed to a loopback name and, for the API, with the token; every API
// answer is one JSON object with a status the API knows.

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <nlohmann/json.hpp>

#include <string>

#include "bridge/access_guard.h"
#include "bridge/api.h"
#include "bridge/bridge.h"
#include "bridge/object_table.h"
#include "frame/text.h"
#include "fuzz_support.h"

using namespace zan_pos;
using namespace zan_pos::bridge;
namespace http = boost::beast::http;

namespace {

constexpr std::string_view kToken = "fuzz-token-0123456789";
constexpr int kPort = 8765;

struct Server {
    BridgeOptions options;
    AccessGuard guard{std::string(kToken), kPort, {"https://pos.example"}};
    ObjectTable table{nullptr, false};
    Api api{table, options};
};

Server& server() {
    static Server b;
    return b;
}

std::string_view sv(boost::beast::string_view text) { return {text.data(), text.size()}; }

bool loopbackHost(std::string_view host) {
    for (std::string_view name : {"127.0.0.1:8765", "localhost:8765", "[::1]:8765"})
        if (equalsNoCase(host, name)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Server& b = server();
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(b.options.maxHeaderBytes));
    parser.body_limit(b.options.maxBodyBytes);
    parser.eager(true);
    boost::beast::error_code ec;
    std::size_t used = 0;
    while (!ec && !parser.is_done() && used < size) {
        const std::size_t n = parser.put(boost::asio::buffer(data + used, size - used), ec);
        if (n == 0) break;
        used += n;
    }
    if (ec || !parser.is_done()) return 0;

    const auto& request = parser.get();
    const std::string_view target = sv(request.target());
    const std::string path(target.substr(0, target.find('?')));
    const std::string method(request.method_string());
    const std::string_view host = sv(request[http::field::host]);
    const std::string_view authorization = sv(request[http::field::authorization]);
    if (b.guard.check(method, path, host, sv(request[http::field::origin]), authorization)) return 0;

    fuzz::require(loopbackHost(host), "only a loopback name passes");
    if (method == "OPTIONS" || !AccessGuard::isApiPath(path)) return 0;
    fuzz::require(authorization.size() > kToken.size() && authorization.ends_with(kToken) &&
                      equalsNoCase(authorization.substr(0, 7), "Bearer "),
                  "the API needs the token");

    const ApiAnswer answer = b.api.handle(method, path, request.body());
    fuzz::require(answer.status == 200 || Api::statusText(answer.status) != "error", "an answer has a status the API knows");
    const auto json = nlohmann::json::parse(answer.json, nullptr, false);
    fuzz::require(json.is_object(), "an answer is one JSON object");
    b.table.closeAll();
    return 0;
}

// The bytes of an answer, built in one string, are exactly what the HTTP
// library would have written for the same response.

#include <gtest/gtest.h>

#include <boost/beast/http/write.hpp>

#include <sstream>

#include "bridge/response_text.h"

namespace zan_pos::test {
namespace {

namespace http = boost::beast::http;
using bridge::Response;

// Serialises through Beast's own stream operator for a response, giving the reference bytes that
// responseText must match exactly.
std::string libraryText(Response r) {
    std::ostringstream out;
    out << r;
    return out.str();
}

TEST(ResponseText, MatchesTheLibrarysOwnSerialisation) {
    struct Case {
        const char* what;
        Response response;
    };
    // Each case is finished with prepare_payload after keep_alive, so the length and connection
    // headers already reflect the body, version and keep-alive choice when both serialisers write
    // it.
    auto make = [](http::status status, unsigned version, std::string body, bool keepAlive) {
        Response r{status, version};
        r.set(http::field::content_type, "application/json");
        r.set(http::field::vary, "Origin");
        r.body() = std::move(body);
        r.keep_alive(keepAlive);
        r.prepare_payload();
        return r;
    };
    std::vector<Case> cases;
    cases.push_back({"a call's answer", make(http::status::ok, 11, "{\"result\": \"pos-1\", \"args\": []}", true)});
    cases.push_back({"a refusal that closes", make(http::status::payload_too_large, 11, "{\"error\": {}}", false)});
    cases.push_back({"an HTTP/1.0 client kept alive", make(http::status::not_found, 10, "{}", true)});
    cases.push_back({"no body", make(http::status::no_content, 11, "", true)});
    Response reasoned = make(http::status::ok, 11, "x", true);
    reasoned.reason("Fine");
    cases.push_back({"a reason of its own", reasoned});
    // Status 599 has no standard reason phrase, and a header value that itself holds a colon
    // checks that values are written as given.
    Response odd{static_cast<http::status>(599), 11};
    odd.set("X-Custom", "a: b");
    odd.prepare_payload();
    cases.push_back({"a status without a standard reason", odd});
    for (const Case& c : cases) EXPECT_EQ(bridge::responseText(c.response), libraryText(c.response)) << c.what;
}

}  // namespace
}  // namespace zan_pos::test

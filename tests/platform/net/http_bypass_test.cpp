/*
 * Checks which URLs HttpRequest::usesProxy sends through the proxy for a given bypass list. A host
 * entry matches regardless of case, port, user info or a scheme written into the entry. A "*."
 * entry matches a subdomain at any depth, and "<local>" matches only names without a dot. Entries
 * may be split by ';' or ',', with spaces.
 */
#include <gtest/gtest.h>

#include "platform/net/http_request.h"

namespace zan_pos::platform {
namespace {

TEST(HttpProxyBypass, TheBypassListDecidesWhichHostsGoDirect) {
    struct Case {
        const char* bypass;
        const char* url;
        bool proxied;
    };
    const Case cases[] = {
        {"", "http://files.example.com/x", true},
        {"files.example.com", "http://FILES.example.com:8080/x", false},
        {"*.example.com", "https://a.b.example.com/x", false},
        {"*.example.com", "http://example.org/x", true},
        {"<local>", "http://pos-server/x", false},
        {"<local>", "http://pos-server.lan/x", true},
        {"10.0.0.1; <local>,*.corp", "http://user:pw@10.0.0.1:81/x", false},
        {"http://files.example.com", "http://files.example.com/x", false},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.setProxy("proxy.example.com:3128", c.bypass);
        EXPECT_EQ(request.usesProxy(c.url), c.proxied) << c.bypass << " " << c.url;
    }
    // With no proxy host set, no URL goes through a proxy, even with an empty bypass list.
    HttpRequest direct;
    direct.setProxy("", "");
    EXPECT_FALSE(direct.usesProxy("http://files.example.com/x"));
}

}  // namespace
}  // namespace zan_pos::platform

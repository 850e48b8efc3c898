// Who may use the bridge, and what it does with requests it refuses: the
// token, the origin, the loopback host name, bounded and well-formed bodies.
// The server answers normally after each refusal.

#include "bridge/bridge_fixture.h"
#include "bridge/bridge_probe.h"

namespace zan_pos::test {
namespace {

// An allowed origin besides the bridge's own. SetUp lists it with a trailing slash, and the tests
// expect it echoed back without one.
constexpr const char* kPosOrigin = "http://pos.example:8080";

class BridgeAccess : public BridgeTest {
protected:
    // Each test starts a bridge with these options, then opens a session and creates one probe
    // object. The probe's mtdAddInto serves as the known-good call.
    void SetUp() override {
        options.allowedOrigins = {std::string(kPosOrigin) + "/"};
        start();
        session = openSession();
        probe = create(session, kProbeProgId);
    }
    std::string session, probe;
};

TEST_F(BridgeAccess, RefusedRequestsGetTheirStatusAndAJsonReason) {
    // Adds 1 and 2, so it should answer 3. It is sent again after each refused case.
    const std::string good = json{{"object", probe}, {"member", "mtdAddInto"}, {"args", {1, 2}}}.dump();
    const std::string token = bridge->token();
    std::string wrongToken = token;
    // Setting the last character to whichever of 'A' and 'B' it is not yields a token that differs
    // from the real one in one place only.
    wrongToken.back() = wrongToken.back() == 'A' ? 'B' : 'A';
    // 100 nested empty arrays as the args value: well-formed JSON that must be refused for its
    // depth alone.
    std::string deep = std::string(100, '[') + std::string(100, ']');
    deep = R"({"object": ")" + probe + R"(", "member": "mtdAddInto", "args": )" + deep + "}";

    struct Case {
        const char* what;
        std::string body;
        Headers headers;
        int status;
    };
    const Headers bearer{{"Authorization", "Bearer " + token}};
    // Adds the valid bearer header, so these cases can fail only on their origin or host.
    auto with = [&](Headers h) {
        h.insert(bearer.begin(), bearer.end());
        return h;
    };
    // 401 for token faults, 403 for origin or host, and 400 for bodies that do not parse or have
    // the wrong shape. 404 is for an unknown object and 413 for a body one byte over the limit.
    const std::vector<Case> cases = {
        {"no token", good, {}, 401},
        {"wrong token", good, {{"Authorization", "Bearer " + wrongToken}}, 401},
        {"token without its scheme", good, {{"Authorization", token}}, 401},
        {"foreign origin", good, with({{"Origin", "http://evil.example"}}), 403},
        {"foreign origin with the right port", good,
         with({{"Origin", "http://evil.example:" + std::to_string(bridge->port())}}), 403},
        {"foreign host name", good, with({{"Host", "evil.example:" + std::to_string(bridge->port())}}), 403},
        {"malformed JSON", R"({"object": )", bearer, 400},
        {"not an object", "[1, 2]", bearer, 400},
        {"nested too deep", deep, bearer, 400},
        {"argument that is an object", json{{"object", probe}, {"member", "mtdAddInto"}, {"args", {{{"a", 1}}, 2}}}.dump(),
         bearer, 400},
        {"args not an array", json{{"object", probe}, {"member", "mtdAddInto"}, {"args", 5}}.dump(), bearer, 400},
        {"member missing", json{{"object", probe}}.dump(), bearer, 400},
        {"unknown object", json{{"object", "o-nothing"}, {"member", "mtdAddInto"}}.dump(), bearer, 404},
        {"body too large", std::string(options.maxBodyBytes + 1, ' '), bearer, 413},
    };
    for (const auto& c : cases) {
        const Reply r = postRaw("/api/call", c.body, c.headers);
        EXPECT_EQ(r.status, c.status) << c.what;
        // The refusal body repeats the status under error.status, so a client can read it from the
        // JSON as well as from the status line.
        EXPECT_EQ(r.body["error"]["status"], c.status) << c.what << ": " << r.body.dump();
        // ... and the bridge goes on answering.
        EXPECT_EQ(postRaw("/api/call", good, bearer).body["result"], 3) << "after " << c.what;
    }
}

TEST_F(BridgeAccess, PreflightAnswersAllowedOriginsOnly) {
    HttpClient client(bridge->port());
    const Headers ask{{"Access-Control-Request-Method", "POST"},
                               {"Access-Control-Request-Headers", "authorization, content-type"}};
    // Both the bridge's own origin and the configured one must get a 204 preflight that echoes
    // that exact origin and allows the Authorization header.
    for (const std::string& origin : {bridge->origin(), std::string(kPosOrigin)}) {
        Headers h = ask;
        h.emplace("Origin", origin);
        auto res = client.Options("/api/call", h);
        ASSERT_TRUE(res) << origin;
        EXPECT_EQ(res->status, 204) << origin;
        EXPECT_EQ(res->header("Access-Control-Allow-Origin"), origin);
        EXPECT_NE(res->header("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
    }
    // An unlisted origin's preflight gets 403 and no allow-origin header, so a browser would not
    // send the real request.
    Headers foreign = ask;
    foreign.emplace("Origin", "http://evil.example");
    auto res = client.Options("/api/call", foreign);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_FALSE(res->hasHeader("Access-Control-Allow-Origin"));

    // An allowed page reads its refusals too; a foreign one does not.
    const std::string callBody = json{{"object", probe}, {"member", "mtdAddInto"}, {"args", {1, 1}}}.dump();
    // Neither request has a token. Yet the foreign origin gets 403, not 401, which shows the
    // origin is checked before the token.
    const Reply refused = postRaw("/api/call", callBody, {{"Origin", kPosOrigin}});
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.headers.count("Access-Control-Allow-Origin"), 1u);
    const Reply foreignRefused = postRaw("/api/call", callBody, {{"Origin", "http://evil.example"}});
    EXPECT_EQ(foreignRefused.status, 403);
    EXPECT_EQ(foreignRefused.headers.count("Access-Control-Allow-Origin"), 0u);

    // An allowed page's real request is answered with its origin.
    const Reply r = post("/api/call", {{"object", probe}, {"member", "mtdAddInto"}, {"args", {1, 1}}},
                         {{"Origin", kPosOrigin}});
    EXPECT_EQ(r.status, 200);
    const auto allow = r.headers.find("Access-Control-Allow-Origin");
    ASSERT_NE(allow, r.headers.end());
    EXPECT_EQ(allow->second, kPosOrigin);
}

TEST_F(BridgeAccess, PageIsServedWithoutTokenButTheApiIsNot) {
    HttpClient client(bridge->port());
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->header("Content-Type").find("text/html"), std::string::npos);
    // The page must carry a Content-Security-Policy whose default sources are its own origin.
    EXPECT_NE(page->header("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
    auto script = client.Get("/zanpos-client.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_NE(script->text.find("class ZanPos"), std::string::npos);
    // A path that climbs above the served root must answer 404.
    EXPECT_EQ(client.Get("/../etc/passwd")->status, 404);
    EXPECT_EQ(client.Get("/api/classes")->status, 401);
}

TEST_F(BridgeAccess, OriginsAreComparedAsBrowsersMeanThemAndNullNeverPasses) {
    // Restarts the bridge with a list that mixes upper case, default ports, a trailing slash and
    // the literal "null". The session and probe must then be made again on the new bridge.
    bridge->stop();
    options.allowedOrigins = {"HTTPS://Secure.Example:443/", "http://plain.example:80", "null", kPosOrigin};
    start();
    session = openSession();
    probe = create(session, kProbeProgId);
    const std::string port = std::to_string(bridge->port());
    // Scheme and host match regardless of case, and an explicit default port equals an omitted
    // one. The loopback addresses pass on the bridge's port without being listed. Another port or
    // scheme fails, and "null" fails although it is listed.
    const std::vector<std::pair<std::string, int>> cases = {
        {"HTTP://POS.Example:8080", 200},
        {"https://secure.example", 200},
        {"http://plain.example", 200},
        {"http://127.0.0.1:" + port, 200},
        {"http://[::1]:" + port, 200},
        {"http://pos.example:8081", 403},
        {"https://pos.example:8080", 403},
        {"null", 403},
    };
    for (const auto& [origin, status] : cases) {
        const Reply r = post("/api/call", {{"object", probe}, {"member", "mtdAddInto"}, {"args", {1, 1}}},
                             {{"Origin", origin}});
        EXPECT_EQ(r.status, status) << origin;
        EXPECT_EQ(r.hasHeader("Access-Control-Allow-Origin"), status == 200) << origin;
    }
}

TEST_F(BridgeAccess, TheBearerSchemeIsReadWithoutRegardToCase) {
    const std::string token = bridge->token();
    const std::string body = json{{"object", probe}, {"member", "mtdAddInto"}, {"args", {1, 1}}}.dump();
    // The scheme word matches in any case and may be followed by several spaces. It must still be
    // Bearer, and it must be separated from the token.
    const std::vector<std::pair<std::string, int>> cases = {
        {"bearer " + token, 200}, {"BEARER  " + token, 200}, {"Bearer", 401}, {"Basic " + token, 401},
        {"Bearer" + token, 401},
    };
    for (const auto& [authorization, status] : cases)
        EXPECT_EQ(postRaw("/api/call", body, {{"Authorization", authorization}}).status, status) << authorization;
}

}  // namespace
}  // namespace zan_pos::test

// The server under a hostile local program or a busy counter, over real
// sockets: oversized and endless headers, slow and huge bodies, encodings
// and ranges it does not take, many pages at once, and the loopback
// addresses it must hold. After every refusal a real call is answered.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <barrier>

#include "bridge/bridge_fixture.h"
#include "bridge/bridge_probe.h"
#include "bridge/raw_socket.h"

namespace zan_pos::test {
namespace {

using Clock = std::chrono::steady_clock;

// Each test starts a bridge with a 1 MiB body limit (1 << 20), opens one session and creates the
// probe. Its mtdAddInto returns the sum of its two arguments, as the raw requests below expect.
class ServerLimits : public BridgeTest {
protected:
    void SetUp() override {
        options.maxBodyBytes = 1 << 20;
        start();
        session = openSession();
        probe = create(session, kProbeProgId);
    }

    // Ends after one CRLF, so a caller can append further headers and must itself send the blank
    // line that closes the head.
    std::string head(const std::string& request) const {
        return request + "\r\nHost: 127.0.0.1:" + std::to_string(bridge->port()) +
               "\r\nAuthorization: Bearer " + bridge->token() + "\r\n";
    }
    std::string callBody() const {
        return json{{"object", probe}, {"member", "mtdAddInto"}, {"args", {40, 2}}}.dump();
    }
    // The bridge still answers a real call, and quickly.
    void expectRealCallAnswered(const char* after) {
        // Timed from before the call, so the one-second bound covers the whole round trip through
        // the fixture's client.
        const auto begin = Clock::now();
        const Reply r = call(probe, "mtdAddInto", {40, 2});
        EXPECT_EQ(r.body["result"], 42) << "after " << after;
        EXPECT_LT(Clock::now() - begin, 1s) << "after " << after;
    }
    // Sends `chunk` again and again until the server answers or `limit`
    // bytes went out; then the status line of what came back.
    static std::string keepSending(RawSocket& s, const std::string& chunk, std::size_t limit) {
        // Sending stops as soon as anything is readable, so a server that refuses early is not
        // flooded, and limit bounds the bytes sent if it never answers. A failed send, from a
        // closed connection, also ends the loop, and readResponse then gathers whatever answer was
        // written.
        for (std::size_t sent = 0; sent < limit && !s.readable(); sent += chunk.size())
            if (!s.send(chunk)) break;
        const std::string answer = s.readResponse(5s);
        // Keeps only the status line, such as "HTTP/1.1 431 Request Header Fields Too Large"; an
        // empty answer gives an empty string.
        return answer.substr(0, answer.find("\r\n"));
    }

    std::string session, probe;
};

TEST_F(ServerLimits, EndlessHeaderLinesAreRefusedWith431) {
    RawSocket s("127.0.0.1", bridge->port());
    ASSERT_TRUE(s.connected());
    ASSERT_TRUE(s.send(head("POST /api/call HTTP/1.1")));
    // Each line is 1,012 bytes, and up to 64 MiB (64u << 20) may go out before the test stops
    // waiting for the 431.
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    EXPECT_EQ(keepSending(s, line, 64u << 20), "HTTP/1.1 431 Request Header Fields Too Large");
    expectRealCallAnswered("endless header lines");
}

TEST_F(ServerLimits, BodiesPastTheLimitOrEncodedAreRefused) {
    struct Case {
        const char* what;
        std::string headers;
        std::string chunk;  // sent until the server answers
        std::size_t limit;
        std::string status;
    };
    // One chunk of 0x10000 (65,536) bytes with its size written in hex, as the chunked coding
    // needs; 32 of them reach 2 MiB, twice the body limit.
    const std::string chunk64k = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    // {"a": 1} compressed with gzip.
    const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\xab\x56\x4a\x54\xb2\x52\x30\xac\x05\x00\x97"
                           "\x8e\xa1\xfb\x08\x00\x00\x00",
                           28);
    // The first two cases exceed the 1 MiB limit, once as chunked data and once by an announced
    // Content-Length. The gzip cases are refused for their coding. In the transfer-coding case, 1c
    // is 28 in hex, the gzip body's length, and a limit of 1 means a single send.
    const std::vector<Case> cases = {
        {"2 MiB chunked", "Transfer-Encoding: chunked\r\n\r\n", chunk64k, 2u << 20, "HTTP/1.1 413 Payload Too Large"},
        {"2 MiB announced", "Content-Length: 2097152\r\n\r\n", std::string(0x10000, ' '), 2u << 20,
         "HTTP/1.1 413 Payload Too Large"},
        {"gzip body", "Content-Encoding: gzip\r\nContent-Length: 28\r\n\r\n", gzip, 28,
         "HTTP/1.1 415 Unsupported Media Type"},
        {"gzip transfer coding", "Transfer-Encoding: gzip, chunked\r\n\r\n", "1c\r\n" + gzip + "\r\n0\r\n\r\n", 1,
         "HTTP/1.1 415 Unsupported Media Type"},
    };
    // Each case opens its own connection and then checks that the bridge still answers a real
    // call.
    for (const auto& c : cases) {
        RawSocket s("127.0.0.1", bridge->port());
        ASSERT_TRUE(s.connected());
        ASSERT_TRUE(s.send(head("POST /api/call HTTP/1.1") + "Content-Type: application/json\r\n" + c.headers));
        EXPECT_EQ(keepSending(s, c.chunk, c.limit), c.status) << c.what;
        expectRealCallAnswered(c.what);
    }
}

TEST_F(ServerLimits, RangesAreNotServed) {
    RawSocket s("127.0.0.1", bridge->port());
    ASSERT_TRUE(s.connected());
    std::string ranges = "bytes=0-0";
    // Adds 199 single-byte ranges after 0-0, 200 in one header; the answer must be the whole file
    // with 200, not a multipart 206.
    for (int i = 1; i < 200; ++i) ranges += "," + std::to_string(i) + "-" + std::to_string(i);
    ASSERT_TRUE(s.send("GET /counter.js HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge->port()) +
                       "\r\nRange: " + ranges + "\r\n\r\n"));
    const std::string answer = s.readResponse(5s);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.find("multipart/byteranges"), std::string::npos);
    EXPECT_EQ(answer.find("Content-Range"), std::string::npos);
}

TEST_F(ServerLimits, RequestsSentAheadAreAnsweredInOrder) {
    // Many requests in one go, before any answer: each is answered, in the
    // order sent, on the one connection.
    constexpr int kRequests = 300;
    RawSocket s("127.0.0.1", bridge->port());
    ASSERT_TRUE(s.connected());
    std::string requests;
    for (int i = 0; i < kRequests; ++i) {
        const std::string body = json{{"object", probe}, {"member", "mtdAddInto"}, {"args", {i, 1}}}.dump();
        // Only the last request asks for Connection: close, so the server closes after answering
        // it and readAll returns at that close instead of waiting out 20 s.
        requests += head("POST /api/call HTTP/1.1") + "Content-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + (i + 1 == kRequests ? "\r\nConnection: close" : "") +
                    "\r\n\r\n" + body;
    }
    ASSERT_TRUE(s.send(requests));
    const std::string answers = s.readAll(20s);  // the last answer closes the connection
    std::size_t at = 0;
    for (int i = 0; i < kRequests; ++i) {
        // Walks the answers in turn: a head ends at the next blank line, its Content-Length gives
        // the body size, and the next answer starts right after. Request i asked for i + 1, so the
        // bodies seen in sequence prove the order.
        const std::size_t head = answers.find("\r\n\r\n", at);
        ASSERT_NE(head, std::string::npos) << "no answer to request " << i;
        EXPECT_EQ(answers.substr(at, answers.find("\r\n", at) - at), "HTTP/1.1 200 OK") << i;
        const std::size_t lengthAt = answers.find("Content-Length: ", at);
        // The Content-Length found must lie inside this answer's head, not in a later one.
        ASSERT_LT(lengthAt, head) << i;
        const std::size_t length = std::stoul(answers.substr(lengthAt + 16));
        EXPECT_EQ(json::parse(answers.substr(head + 4, length), nullptr, false).value("result", -1), i + 1) << i;
        at = head + 4 + length;
    }
    // Any bytes left after the 300th body would be an extra answer.
    EXPECT_EQ(at, answers.size()) << "more answers than requests";
    expectRealCallAnswered("requests sent ahead");
}

TEST_F(ServerLimits, TricklingConnectionsDoNotHoldUpARealCall) {
    std::vector<std::unique_ptr<RawSocket>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawSocket>("127.0.0.1", bridge->port()));
        ASSERT_TRUE(slow.back()->connected()) << i;
        // Each of the 200 connections begins a header line and never ends it.
        slow.back()->send("POST /api/call HTTP/1.1\r\nX-Slow: ");
    }
    std::atomic<bool> done{false};
    // Every 200 ms each slow connection gets one more byte, so each stays mid-request with fresh
    // data. The sleep is cut into 20 ms steps so the thread sees done quickly.
    std::thread trickle([&] {
        while (!done) {
            for (auto& s : slow) s->send("a");
            for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(20ms);
        }
    });
    std::this_thread::sleep_for(300ms);  // every slow connection has started its request
    expectRealCallAnswered("200 trickling connections");
    done = true;
    trickle.join();
}

// A page's round trip on its own kept-alive connection.
std::string postOn(RawSocket& s, int port, const std::string& token, const std::string& path, const json& body) {
    const std::string text = body.dump();
    if (!s.send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(text.size()) + "\r\n\r\n" + text))
        return {};
    const std::string answer = s.readResponse(10s);
    const auto at = answer.find("\r\n\r\n");
    // Returns only the body, or empty text when the send fails or no head arrives within 10 s; the
    // caller's non-throwing parse then finds none of the keys it checks.
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

TEST_F(ServerLimits, SixtyFourPagesConnectingTogetherAllComplete) {
    constexpr int kPages = 64, kCalls = 100;
    std::barrier together(kPages);
    std::atomic<int> completed{0}, slowConnects{0};
    std::vector<std::thread> pages;
    const int port = bridge->port();
    const std::string token = bridge->token();
    for (int p = 0; p < kPages; ++p)
        pages.emplace_back([&, p] {
            // All 64 threads wait here so that their connects reach the listener together.
            together.arrive_and_wait();
            RawSocket s("127.0.0.1", port);
            if (!s.connected()) return;
            // A connection the server's queue could not take waits for the
            // client's retransmission, a whole second.
            if (s.connectTime() > 900ms) ++slowConnects;
            // Every failed step returns early, so completed counts only pages whose session,
            // object and all 100 calls succeeded.
            const json opened = json::parse(postOn(s, port, token, "/api/session", json::object()), nullptr, false);
            if (!opened.contains("session")) return;
            const json made = json::parse(
                postOn(s, port, token, "/api/create", {{"session", opened["session"]}, {"progId", kProbeProgId}}),
                nullptr, false);
            if (!made.contains("object")) return;
            for (int i = 0; i < kCalls; ++i) {
                const json r = json::parse(postOn(s, port, token, "/api/call",
                                                  {{"object", made["object"]}, {"member", "mtdAddInto"}, {"args", {i, p}}}),
                                           nullptr, false);
                if (!r.contains("result") || r["result"] != i + p) return;
            }
            ++completed;
        });
    for (auto& t : pages) t.join();
    EXPECT_EQ(completed, kPages);
    EXPECT_EQ(slowConnects, 0);
}

// Holds a listening socket on an address for the test.
class Holder {
public:
    // Binds port 0 so the system picks a free port, then reads it back with getsockname; port_
    // stays 0 if any step fails. IPV6_V6ONLY keeps the IPv6 socket off the IPv4 side, so only the
    // named address is held.
    Holder(int family, const char* address) {
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage a{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
            v6->sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, address, &v6->sin6_addr);
            const int yes = 1;
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
            length = sizeof *v6;
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
            v4->sin_family = AF_INET;
            ::inet_pton(AF_INET, address, &v4->sin_addr);
            length = sizeof *v4;
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), length) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    }
    ~Holder() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(BridgeAddresses, RefusesToStartWhenEitherLoopbackAddressIsTaken) {
    TestEnvironment env;
    // Each round holds one loopback address on a port and starts a bridge on that same port; start
    // must throw whichever address is taken.
    for (const auto& [family, address] : {std::pair{AF_INET6, "::1"}, std::pair{AF_INET, "127.0.0.1"}}) {
        Holder held(family, address);
        ASSERT_GT(held.port(), 0) << address;
        bridge::BridgeOptions o;
        o.port = held.port();
        o.log = [](std::string_view) {};
        bridge::Bridge b(o);
        EXPECT_THROW(b.start(), std::runtime_error) << address << " held";
    }
}

}  // namespace
}  // namespace zan_pos::test

namespace zan_pos::test {
namespace {

// Connections that hold the server without asking anything.
class ServerConnections : public BridgeTest {};

// With a cap of 4, four idle connections fill the server. The fixture's post then needs a fifth
// and must succeed, with the oldest idle connection closed to make room.
TEST_F(ServerConnections, AtTheCapTheConnectionIdleLongestMakesRoom) {
    options.maxConnections = 4;
    start();
    std::vector<std::unique_ptr<RawSocket>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawSocket>("127.0.0.1", bridge->port()));
        ASSERT_TRUE(idle.back()->connected());
        // Each has been seen before the next comes, so their ages differ.
        ASSERT_TRUE(idle.back()->send("G"));
    }
    EXPECT_EQ(post("/api/session", json::object()).status, 200);
    EXPECT_TRUE(idle.front()->closedByPeer(5s)) << "the oldest idle connection stayed open";
    EXPECT_FALSE(idle.back()->closedByPeer(200ms)) << "a younger idle connection was closed";
}

TEST_F(ServerConnections, SlowRequestsAndSilentConnectionsAreClosed) {
    // Timeouts of 300 ms let every case close well within the 5 s that closedByPeer waits.
    options.readTimeout = 300ms;
    options.keepAliveTimeout = 300ms;
    start();
    struct Case {
        const char* what;
        std::string sent;
    };
    // Three stalls: silence, a header line never ended, and a body that sends only 11 of its
    // announced 100 bytes.
    const std::vector<Case> cases = {
        {"nothing sent", ""},
        {"half a header", "POST /api/call HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a"},
        {"half a body", "POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge->port()) +
                            "\r\nContent-Length: 100\r\n\r\n{\"object\": "},
    };
    for (const auto& c : cases) {
        RawSocket s("127.0.0.1", bridge->port());
        ASSERT_TRUE(s.connected());
        if (!c.sent.empty()) {
            ASSERT_TRUE(s.send(c.sent));
        }
        EXPECT_TRUE(s.closedByPeer(5s)) << c.what;
    }
    EXPECT_EQ(post("/api/session", json::object()).status, 200);
}

// Both connections first complete one request, so each sits idle between requests, the state the
// keep-alive time governs.
TEST_F(ServerConnections, AKeptConnectionWaitsTheKeepAliveTimeButARequestOnlyTheReadTime) {
    options.readTimeout = 300ms;
    options.keepAliveTimeout = 3s;
    start();
    const std::string page = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge->port()) + "\r\n\r\n";
    // After an answer, the connection waits for the client's next request.
    RawSocket silent("127.0.0.1", bridge->port()), slow("127.0.0.1", bridge->port());
    for (RawSocket* s : {&silent, &slow}) {
        ASSERT_TRUE(s->send(page));
        ASSERT_EQ(s->readResponse(5s).substr(0, 15), "HTTP/1.1 200 OK");
    }
    // A request begun there has only the read time to end.
    ASSERT_TRUE(slow.send("GET / HTTP/1.1\r\nX-Slow: a"));
    // 1.5 s is well past the 300 ms read time yet under the 3 s keep-alive time. The silent
    // connection must then survive 500 ms, past the read time, and still close within 5 s.
    EXPECT_TRUE(slow.closedByPeer(1500ms)) << "a slow request outlived the read time-out";
    EXPECT_FALSE(silent.closedByPeer(500ms)) << "a kept connection was closed at the read time-out";
    EXPECT_TRUE(silent.closedByPeer(5s)) << "a kept connection outlived the keep-alive time-out";
}

TEST_F(ServerConnections, BothLoopbackAddressesAnswer) {
    start();
    // Each host gets its own client, so the IPv4 and IPv6 listeners are each reached in turn.
    for (const std::string host : {"127.0.0.1", "::1"}) {
        HttpClient client(bridge->port(), host);
        const auto r = client.Post("/api/session", auth(), "{}");
        ASSERT_TRUE(r) << host;
        EXPECT_EQ(r->status, 200) << host;
    }
}

}  // namespace
}  // namespace zan_pos::test

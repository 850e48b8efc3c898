// What reaches the page over its event stream: object events and operator
// boxes, answered in the page or, when nobody answers, unattended. Calls on
// one object take turns; pages that go away lose their objects.

#include <algorithm>
#include <future>

#include "bridge/bridge_fixture.h"
#include "bridge/bridge_probe.h"

namespace zan_pos::test {
namespace {

class BridgeEvents : public BridgeTest {
protected:
    void begin() {
        start();
        session = openSession();
        probe = create(session, kProbeProgId);
    }
    std::unique_ptr<EventStream> listen() {
        auto stream = std::make_unique<EventStream>(bridge->port(), bridge->token(), session);
        EXPECT_FALSE(stream->waitFor([](const json& e) { return e["type"] == "hello"; }).is_null());
        return stream;
    }
    std::future<Reply> callLater(const std::string& object, const std::string& member, json args) {
        return std::async(std::launch::async, [=, this] { return call(object, member, args); });
    }
    static std::function<bool(const json&)> isType(const std::string& type) {
        return [type](const json& e) { return e["type"] == type; };
    }
    std::string session, probe;
};

TEST_F(BridgeEvents, ObjectEventsReachTheOwningPageInOrder) {
    begin();
    const std::string otherSession = openSession();
    auto other = std::make_unique<EventStream>(bridge->port(), bridge->token(), otherSession);
    auto stream = listen();
    ASSERT_EQ(call(probe, "mtdProgress", {3}).body["result"], true);
    ASSERT_FALSE(stream->waitFor([](const json& e) { return e.value("args", json::array()) == json{3, 3}; }).is_null());
    std::vector<json> progress;
    for (const auto& e : stream->events())
        if (e["type"] == "event") progress.push_back(e);
    ASSERT_EQ(progress.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(progress[i]["object"], probe);
        EXPECT_EQ(progress[i]["name"], "FileTransferProgress");
        EXPECT_EQ(progress[i]["args"], json({i + 1, 3}));
    }
    // Another page hears nothing of it: an event of its own, raised after
    // all of those, is the only one it gets.
    const std::string otherProbe = create(otherSession, kProbeProgId);
    ASSERT_EQ(call(otherProbe, "mtdProgress", {1}).body["result"], true);
    ASSERT_FALSE(other->waitFor([&](const json& e) { return e.value("object", "") == otherProbe; }).is_null());
    std::vector<json> heard;
    for (const auto& e : other->events())
        if (e["type"] == "event") heard.push_back(e);
    ASSERT_EQ(heard.size(), 1u) << json(heard).dump();
    EXPECT_EQ(heard[0]["object"], otherProbe);
}

TEST_F(BridgeEvents, BoxIsAnsweredInThePageThatOwnsTheCall) {
    begin();
    auto stream = listen();
    auto pending = callLater(probe, "mtdAsk", {"Present card again"});
    const json box = stream->waitFor(isType("dialog"));
    ASSERT_FALSE(box.is_null());
    EXPECT_EQ(box["object"], probe);
    EXPECT_EQ(box["title"], "Probe");
    EXPECT_EQ(box["text"], "Present card again");
    EXPECT_EQ(box["icon"], "exclamation");
    EXPECT_EQ(box["buttons"], json::parse(R"([{"answer": 4, "label": "Retry"}, {"answer": 2, "label": "Cancel"}])"));

    const int id = box["dialog"];
    EXPECT_EQ(post("/api/dialog", {{"session", session}, {"dialog", id}, {"answer", 1}}).status, 400);  // no OK button
    const std::string stranger = openSession();
    EXPECT_EQ(post("/api/dialog", {{"session", stranger}, {"dialog", id}, {"answer", 4}}).status, 409);
    EXPECT_EQ(post("/api/dialog", {{"session", session}, {"dialog", id}, {"answer", 4}}).body["accepted"], true);
    EXPECT_EQ(pending.get().body["result"], "4");
    EXPECT_EQ(post("/api/dialog", {{"session", session}, {"dialog", id}, {"answer", 2}}).status, 409);
    const json closed = stream->waitFor(isType("dialogClosed"));
    EXPECT_EQ(closed["answeredBy"], "page");
}

TEST_F(BridgeEvents, BoxRaisedBeforeThePageListensIsDeliveredWhenItDoes) {
    begin();
    auto pending = callLater(probe, "mtdAsk", {"late page"});
    // The box is up before the page starts to listen: the bridge knows it as
    // the session's first box (an answer that is not one of its buttons is
    // refused as such, not as a box that is not waiting).
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int status = 0;
    while ((status = post("/api/dialog", {{"session", session}, {"dialog", 1}, {"answer", 1}}).status) == 409 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(status, 400) << "the box was not up within 10 s";
    auto stream = listen();
    const json box = stream->waitFor(isType("dialog"));
    ASSERT_FALSE(box.is_null());
    EXPECT_EQ(box["text"], "late page");
    post("/api/dialog", {{"session", session}, {"dialog", box["dialog"]}, {"answer", 2}});
    EXPECT_EQ(pending.get().body["result"], "2");
}

TEST_F(BridgeEvents, UnansweredBoxGetsTheUnattendedAnswer) {
    options.dialogTimeout = 300ms;
    begin();
    auto stream = listen();
    const Reply r = call(probe, "mtdAsk", {"nobody there"});
    EXPECT_EQ(r.body["result"], "2");  // Cancel
    const json closed = stream->waitFor(isType("dialogClosed"));
    EXPECT_EQ(closed["answeredBy"], "timeout");
    EXPECT_EQ(closed["answer"], 2);
    EXPECT_TRUE(logged("[dialog] Probe | nobody there | Cancel (unanswered) after the box time-out"));
}

TEST_F(BridgeEvents, CallsOnOneObjectTakeTurnsWhileOtherObjectsGoOn) {
    begin();
    auto stream = listen();
    const std::string other = create(session, kProbeProgId);
    // The first call waits in its box; the next two queue behind it.
    auto first = callLater(probe, "mtdAsk", {"hold"});
    const json box = stream->waitFor(isType("dialog"));
    ASSERT_FALSE(box.is_null());
    // Two more calls on the held object, then one on another object that
    // goes through while the box is still open: the stream shows the order
    // in which they ran.
    auto second = callLater(probe, "mtdProgress", {1});
    auto third = callLater(probe, "mtdProgress", {2});
    EXPECT_EQ(call(other, "mtdProgress", {1}).body["result"], true);
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the box was closed without an answer";

    post("/api/dialog", {{"session", session}, {"dialog", box["dialog"]}, {"answer", 4}});
    EXPECT_EQ(first.get().body["result"], "4");
    EXPECT_EQ(second.get().body["result"], true);
    EXPECT_EQ(third.get().body["result"], true);
    // An event and its call's answer travel apart: wait for the last event
    // of either order (the held object's: the other one's first event has
    // the same arguments).
    for (const json& args : {json{2, 2}, json{1, 1}})
        ASSERT_FALSE(stream
                         ->waitFor([&](const json& e) {
                             return e.value("object", "") == probe && e.value("args", json::array()) == args;
                         })
                         .is_null());
    std::vector<std::string> ran;  // "other", "closed", then the held object's event per step
    for (const auto& e : stream->events()) {
        if (e["type"] == "dialogClosed") ran.push_back("closed");
        else if (e["type"] == "event") ran.push_back(e["object"] == other ? "other" : e["args"].dump());
    }
    const std::vector<std::string> secondFirst{"other", "closed", "[1,1]", "[1,2]", "[2,2]"};
    const std::vector<std::string> thirdFirst{"other", "closed", "[1,2]", "[2,2]", "[1,1]"};
    EXPECT_TRUE(ran == secondFirst || ran == thirdFirst) << json(ran).dump();
}

TEST_F(BridgeEvents, SilentPageLosesItsObjectsButAListeningPageKeepsThem) {
    options.idleTimeout = 300ms;
    begin();
    const std::string listening = openSession();
    const std::string kept = create(listening, kProbeProgId);
    auto stream = std::make_unique<EventStream>(bridge->port(), bridge->token(), listening);

    // The bridge notes each session it lets go.
    const auto timedOut = [this](const std::string& page) {
        const std::string line = "session " + page + " timed out";
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            {
                std::lock_guard lock(logMutex);
                if (std::find(logLines.begin(), logLines.end(), line) != logLines.end()) return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
    };
    ASSERT_TRUE(timedOut(session)) << "the silent page was kept for 10 s";
    EXPECT_EQ(call(probe, "mtdAddInto", {1, 1}).status, 404);
    EXPECT_EQ(post("/api/create", {{"session", session}, {"progId", kProbeProgId}}).status, 404);
    EXPECT_EQ(call(kept, "mtdAddInto", {1, 1}).status, 200);
    {
        std::lock_guard lock(logMutex);
        EXPECT_EQ(std::count(logLines.begin(), logLines.end(), "session " + listening + " timed out"), 0);
    }

    // Once its stream ends, the listening page goes the same way.
    stream.reset();
    ASSERT_TRUE(timedOut(listening)) << "the page whose stream ended was kept for 10 s";
    EXPECT_EQ(call(kept, "mtdAddInto", {1, 1}).status, 404);
}

TEST_F(BridgeEvents, StoppingTheBridgeAnswersOpenBoxesUnattended) {
    begin();
    auto stream = listen();
    auto pending = callLater(probe, "mtdAsk", {"closing time"});
    ASSERT_FALSE(stream->waitFor(isType("dialog")).is_null());
    bridge->stop();
    EXPECT_EQ(pending.get().body["result"], "2");
    stream.reset();
}

// The page's WebSocket: the token in its first message, calls that answer
// as over HTTP, and a page that goes away and comes back.
TEST_F(BridgeEvents, TheSocketTakesTheTokenInItsFirstMessageOnly) {
    begin();
    EventStream wrong(bridge->port(), bridge->token() + "x", session);
    const json refused = wrong.waitFor(isType("error"));
    EXPECT_EQ(refused["status"], 401);
    EXPECT_TRUE(wrong.waitClosed(5s));
    for (const auto& e : wrong.events()) EXPECT_NE(e["type"], "hello");
    // A page of the bridge's own origin asking with the token in the address gets nothing more.
    HttpClient client(bridge->port());
    EXPECT_EQ(client.Get("/ws?token=" + bridge->token())->status, 404);
}

TEST_F(BridgeEvents, CallsOverTheSocketAnswerAsOverHttp) {
    begin();
    auto page = listen();
    page->send({{"id", 1}, {"path", "/api/call"}, {"body", {{"object", probe}, {"member", "mtdAddInto"}, {"args", {40, 2}}}}});
    page->send({{"id", 2}, {"path", "/api/call"}, {"body", {{"object", "o-gone"}, {"member", "mtdAddInto"}}}});
    page->send({{"id", 3}, {"path", "/api/get"}, {"body", {{"object", probe}, {"property", "Nope"}}}});
    const auto reply = [&](int id) { return page->waitFor([id](const json& e) { return e["type"] == "reply" && e["id"] == id; }); };
    EXPECT_EQ(reply(1)["body"], json::parse(R"({"result": 42, "args": [42, 2]})"));
    EXPECT_EQ(reply(2)["status"], 404);
    EXPECT_EQ(reply(3)["body"]["error"]["number"], 438);
}

TEST_F(BridgeEvents, APageThatGoesAwayLeavesItsBoxWaitingForItsReturn) {
    begin();
    auto page = listen();
    page->send({{"id", 7}, {"path", "/api/call"}, {"body", {{"object", probe}, {"member", "mtdAsk"}, {"args", {"card again"}}}}});
    const json box = page->waitFor(isType("dialog"));
    ASSERT_FALSE(box.is_null());
    page.reset();  // the page reloads
    auto back = listen();
    const json again = back->waitFor(isType("dialog"));
    ASSERT_FALSE(again.is_null());
    EXPECT_EQ(again["dialog"], box["dialog"]);
    EXPECT_EQ(post("/api/dialog", {{"session", session}, {"dialog", box["dialog"]}, {"answer", 4}}).status, 200);
    // The call the first page made ends in the session; the page back learns how.
    const json late = back->waitFor(isType("lateReply"));
    EXPECT_EQ(late["member"], "mtdAsk");
    EXPECT_EQ(late["body"]["result"], "4");
    EXPECT_TRUE(logged("[dialog] Probe | card again | Retry (page)"));
    EXPECT_FALSE(logged("(unanswered)"));
}

}  // namespace
}  // namespace zan_pos::test

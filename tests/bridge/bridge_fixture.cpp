#include "bridge/bridge_fixture.h"

namespace zan_pos::test {

EventStream::EventStream(int port, const std::string& token, const std::string& session) {
    reader_ = std::thread([this, port, token, session] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        client.Get("/api/events?session=" + session, {{"Authorization", "Bearer " + token}},
                   [this](const char* data, std::size_t size) {
                       {
                           std::lock_guard lock(m_);
                           buffer_.append(data, size);
                           parse();
                       }
                       cv_.notify_all();
                       return !stop_;
                   });
    });
}

EventStream::~EventStream() {
    stop_ = true;
    reader_.join();
}

void EventStream::parse() {
    for (std::size_t end; (end = buffer_.find("\n\n")) != std::string::npos;) {
        const std::string block = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        std::size_t at = 0;
        while (at < block.size()) {
            std::size_t eol = block.find('\n', at);
            if (eol == std::string::npos) eol = block.size();
            const std::string line = block.substr(at, eol - at);
            if (line.starts_with("data: ")) events_.push_back(json::parse(line.substr(6)));
            at = eol + 1;
        }
    }
}

json EventStream::waitFor(const std::function<bool(const json&)>& match) {
    std::unique_lock lock(m_);
    json found;
    cv_.wait_for(lock, 10s, [&] {
        for (const auto& e : events_)
            if (match(e)) {
                found = e;
                return true;
            }
        return false;
    });
    return found;
}

std::vector<json> EventStream::events() {
    std::lock_guard lock(m_);
    return events_;
}

BridgeTest::BridgeTest() {
    options.port = 0;
    options.dialogTimeout = 5s;
    options.idleTimeout = 5s;
    options.heartbeat = 200ms;
    options.maxBodyBytes = 64 * 1024;
    options.verbose = true;
    options.log = [this](std::string_view line) {
        std::lock_guard lock(logMutex);
        logLines.emplace_back(line);
    };
}

BridgeTest::~BridgeTest() {
    if (bridge) bridge->stop();
}

void BridgeTest::start() {
    bridge = std::make_unique<bridge::Bridge>(options);
    bridge->start();
}

httplib::Headers BridgeTest::auth() const { return {{"Authorization", "Bearer " + bridge->token()}}; }

Reply BridgeTest::postRaw(const std::string& path, const std::string& body, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", bridge->port());
    client.set_read_timeout(30, 0);
    auto res = client.Post(path, headers, body, "application/json");
    Reply r;
    if (!res) return r;
    r.status = res->status;
    r.headers = res->headers;
    r.body = json::parse(res->body, nullptr, false);
    return r;
}

Reply BridgeTest::post(const std::string& path, const json& body, httplib::Headers extra) {
    httplib::Headers headers = auth();
    headers.insert(extra.begin(), extra.end());
    return postRaw(path, body.dump(), headers);
}

std::string BridgeTest::openSession() {
    const Reply r = post("/api/session", json::object());
    EXPECT_EQ(r.status, 200);
    return r.body.value("session", "");
}

std::string BridgeTest::create(const std::string& session, const std::string& progId) {
    const Reply r = post("/api/create", {{"session", session}, {"progId", progId}});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("object")) << r.body.dump();
    return r.body.value("object", "");
}

Reply BridgeTest::call(const std::string& object, const std::string& member, json args) {
    return post("/api/call", {{"object", object}, {"member", member}, {"args", std::move(args)}});
}

}  // namespace zan_pos::test

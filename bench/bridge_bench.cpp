// Round trip of a trivial member call through the web bridge (token check,
// JSON request, call by name, JSON answer) against a bare request to a
// "hello" handler of the same HTTP server library, on the same machine in
// the same run. Both are POSTs of the same body over a kept-alive loopback
// connection, so the difference is what the bridge adds.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "bridge/bridge.h"

namespace {

struct Servers {
    Servers() {
        zan_pos::bridge::BridgeOptions options;
        options.port = 0;
        options.log = [](std::string_view) {};
        bridge = std::make_unique<zan_pos::bridge::Bridge>(options);
        bridge->start();

        // The same server settings as the bridge's.
        hello.new_task_queue = [threads = options.threads] { return new httplib::ThreadPool(threads); };
        hello.set_tcp_nodelay(true);
        hello.set_keep_alive_max_count(100000);
        hello.Post("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"result\": \"hello\", \"args\": []}", "application/json");
        });
        helloPort = hello.bind_to_any_port("127.0.0.1");
        helloThread = std::thread([this] { hello.listen_after_bind(); });
        while (!hello.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        httplib::Client c("127.0.0.1", bridge->port());
        const httplib::Headers h{{"Authorization", "Bearer " + bridge->token()}};
        auto s = c.Post("/api/session", h, "{}", "application/json");
        if (!s || s->status != 200) throw std::runtime_error("no session");
        const std::string session = s->body.substr(s->body.find("s-"), 18);
        auto o = c.Post("/api/create", h, R"({"session": ")" + session + R"(", "progId": "ZAN_POS.clsClub"})",
                        "application/json");
        if (!o || o->status != 200) throw std::runtime_error("no object");
        const std::string object = o->body.substr(o->body.find("o-"), 18);
        body = R"({"object": ")" + object + R"(", "member": "mtdGetMachineName", "args": []})";
        headers = h;
    }
    ~Servers() {
        hello.stop();
        helloThread.join();
        bridge->stop();
    }

    std::unique_ptr<zan_pos::bridge::Bridge> bridge;
    httplib::Server hello;
    int helloPort = 0;
    std::thread helloThread;
    std::string body;
    httplib::Headers headers;
};

Servers& servers() {
    static Servers s;
    return s;
}

void roundTrips(benchmark::State& state, int port, const std::string& path) {
    Servers& s = servers();
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        auto res = client.Post(path, s.headers, s.body, "application/json");
        if (!res || res->status != 200) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(res->body.data());
    }
}

void memberCall(benchmark::State& state) { roundTrips(state, servers().bridge->port(), "/api/call"); }
void helloRequest(benchmark::State& state) { roundTrips(state, servers().helloPort, "/hello"); }

}  // namespace

BENCHMARK(memberCall)->Name("BridgeRoundTrip/ours")->UseRealTime();
BENCHMARK(helloRequest)->Name("BridgeRoundTrip/hello")->UseRealTime();

// The web bridge on this machine, client and bridge in one run:
//  - a trivial member call through the bridge (token check, JSON request,
//    call by name on a worker, JSON answer) against a bare request to a
//    "hello" handler of the same server, both POSTs of the same body over a
//    kept-alive loopback connection, so the difference is what the bridge
//    adds;
//  - calls per second of one page against 64 pages calling at once, each
//    page on its own connection with its own session and object.
// Each case also counts the process's CPU time per call (client and bridge
// together, user and system): on a machine of two cores, 64 pages can make
// at most 2 x (one page's round trip) / (CPU time per call) times the calls
// of one page, and a machine busy with other work gives them less.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bridge/bridge.h"
#include "bridge/http_client.h"
#include "bridge/http_server.h"

namespace {

using zan_pos::test::Headers;
using zan_pos::test::HttpClient;
namespace http = boost::beast::http;

constexpr const char* kHello = "{\"result\": \"hello\", \"args\": []}";

// The same server, answering every request with a fixed body at once.
class HelloHandler final : public zan_pos::bridge::RequestHandler {
public:
    void onRequest(zan_pos::bridge::Request, Respond respond) override {
        zan_pos::bridge::Response r{http::status::ok, 11};
        r.set(http::field::content_type, "application/json");
        r.body() = kHello;
        respond(std::move(r));
    }
    zan_pos::bridge::Response refusal(int status) override {
        return zan_pos::bridge::Response{static_cast<http::status>(status), 11};
    }
    std::unique_ptr<zan_pos::bridge::Response> checkUpgrade(const zan_pos::bridge::Request&) override {
        return std::make_unique<zan_pos::bridge::Response>(http::status::not_found, 11);
    }
    void onUpgrade(boost::beast::tcp_stream, zan_pos::bridge::Request, zan_pos::bridge::ConnectionRegistry::Slot) override {}
};

struct Servers {
    Servers() {
        zan_pos::bridge::BridgeOptions options;
        options.port = 0;
        options.log = [](std::string_view) {};
        bridge = std::make_unique<zan_pos::bridge::Bridge>(options);
        bridge->start();
        zan_pos::bridge::ServerLimits limits;
        limits.ioThreads = options.ioThreads;
        hello = std::make_unique<zan_pos::bridge::HttpServer>(limits, helloHandler);
        helloPort = hello->start(0);
        headers = {{"Authorization", "Bearer " + bridge->token()}};
    }
    ~Servers() {
        hello->stop();
        bridge->stop();
    }

    // A page: its session and a clsClub to call; the body of the call.
    std::string page(HttpClient& client) const {
        const auto s = client.Post("/api/session", headers, "{}");
        if (!s || s->status != 200) throw std::runtime_error("no session");
        const auto o = client.Post("/api/create", headers,
                                   nlohmann::json{{"session", s->body["session"]}, {"progId", "ZAN_POS.clsClub"}}.dump());
        if (!o || o->status != 200 || !o->body.contains("object")) throw std::runtime_error("no object");
        return nlohmann::json{{"object", o->body["object"]}, {"member", "mtdGetMachineName"}, {"args", nlohmann::json::array()}}
            .dump();
    }

    std::unique_ptr<zan_pos::bridge::Bridge> bridge;
    HelloHandler helloHandler;
    std::unique_ptr<zan_pos::bridge::HttpServer> hello;
    int helloPort = 0;
    Headers headers;
};

Servers& servers() {
    static Servers s;
    return s;
}

// User and system time of the whole process so far, in microseconds.
double processCpuMicros() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void roundTrips(benchmark::State& state, int port, const std::string& path, const std::string& body) {
    HttpClient client(port);
    // The first thread counts for them all: the threads start and end
    // together.
    const double cpuAtStart = state.thread_index() == 0 ? processCpuMicros() : 0;
    for (auto _ : state) {
        auto res = client.Post(path, servers().headers, body);
        if (!res || res->status != 200) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(res->text.data());
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0 && state.iterations() > 0)
        state.counters["cpu_us_per_call"] = (processCpuMicros() - cpuAtStart) /
                                            static_cast<double>(state.iterations() * state.threads());
}

void memberCall(benchmark::State& state) {
    HttpClient setup(servers().bridge->port());
    const std::string body = servers().page(setup);
    roundTrips(state, servers().bridge->port(), "/api/call", body);
}

void helloRequest(benchmark::State& state) {
    HttpClient setup(servers().bridge->port());
    const std::string body = servers().page(setup);  // the same bytes on the wire
    roundTrips(state, servers().helloPort, "/hello", body);
}

// Each thread is a page of its own.
void pages(benchmark::State& state) {
    HttpClient client(servers().bridge->port());
    std::string body;
    try {
        body = servers().page(client);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    roundTrips(state, servers().bridge->port(), "/api/call", body);
}

}  // namespace

BENCHMARK(memberCall)->Name("BridgeRoundTrip/ours")->UseRealTime();
BENCHMARK(helloRequest)->Name("BridgeRoundTrip/hello")->UseRealTime();
BENCHMARK(pages)->Name("BridgePages")->Threads(1)->Threads(64)->UseRealTime();

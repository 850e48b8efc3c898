/*
 * Serves the sample page and the API on a loopback HTTP server. Every request passes the
 * AccessGuard first. Preflights get the CORS answer. Known API routes run in Api::handle, either
 * on the thread that read them or, when the CallGate has no room, on the worker pool. Page files
 * come from the built-in assets, and /ws upgrades become PageSockets whose calls come back through
 * runApi. start builds pool, gate, server, guard and socket context in that order and installs
 * page dialogs and a locked reader through ScopedServices; stop undoes this, reaper first.
 */
#include "bridge/bridge.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http/verb.hpp>

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "bridge/access_guard.h"
#include "bridge/api.h"
#include "bridge/assets.h"
#include "bridge/call_gate.h"
#include "bridge/http_server.h"
#include "bridge/locked_reader.h"
#include "bridge/object_table.h"
#include "bridge/page_dialogs.h"
#include "bridge/page_socket.h"
#include "bridge/request_json.h"
#include "platform/crypto/password_cipher.h"
#include "platform/os/services.h"

namespace zan_pos::bridge {

namespace http = boost::beast::http;

namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr const char* kJson = "application/json";
constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::string_view kSocketPath = "/ws";

// The page may use only what the bridge itself serves, and its WebSocket.
std::string pagePolicy(int port) {
    const std::string p = std::to_string(port);
    return "default-src 'self'; connect-src 'self' ws://127.0.0.1:" + p + " ws://localhost:" + p + " ws://[::1]:" + p +
           "; img-src 'self' data:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
}

// Beast's texts as the standard's.
std::string_view sv(boost::beast::string_view text) { return {text.data(), text.size()}; }

std::string_view pathOf(boost::beast::string_view target) {
    const std::string_view t = sv(target);
    // Drops the query, so "/api/call?x=1" gives "/api/call"; without '?', find yields npos and
    // substr keeps the whole target.
    return t.substr(0, t.find('?'));
}

// A file of the page: "/" or "/name" (no folders, no dots leading up).
bool pagePath(std::string_view path) {
    if (path == "/") return true;
    if (path.size() < 2 || path.front() != '/') return false;
    // Only letters, digits, '_', '.' and '-' may follow the slash. "/counter.js" passes, while
    // "/a/b" and "/%2e" do not, and with no second slash a name of dots cannot name a folder.
    return std::all_of(path.begin() + 1, path.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
    });
}

Response jsonResponse(int status, std::string body) {
    Response r{static_cast<http::status>(status), 11};
    r.set(http::field::content_type, kJson);
    r.set(http::field::cache_control, "no-store");
    r.body() = std::move(body);
    return r;
}

}  // namespace

struct Bridge::Impl final : RequestHandler {
    // table is built with makeLog(), which reads options.log, and api keeps a reference to
    // options. options is therefore declared, and so initialised, before both; an empty token is
    // filled in afterwards.
    explicit Impl(BridgeOptions o) : options(std::move(o)), table(makeLog(), options.verbose), api(table, options) {
        if (options.token.empty()) options.token = platform::randomToken(kTokenBytes);
    }

    std::function<void(std::string_view)> makeLog() {
        if (options.log) return options.log;
        // The default log writes under logMutex so that lines from different threads do not
        // interleave on stderr.
        return [this](std::string_view line) {
            std::lock_guard lock(logMutex);
            std::cerr << "zanpos serve: " << line << std::endl;
        };
    }

    // ---- RequestHandler ---------------------------------------------------
    void onRequest(Request request, Respond respond) override;
    Response refusal(int status) override { return jsonResponse(status, httpErrorJson(status, Api::statusText(status))); }
    std::unique_ptr<Response> checkUpgrade(const Request& request) override;
    void onUpgrade(boost::beast::tcp_stream stream, Request request, ConnectionRegistry::Slot slot) override {
        std::make_shared<PageSocket>(std::move(stream), *socketContext, std::move(slot))->start(std::move(request));
    }

    // Runs an API request on a worker, where it may block for minutes (an
    // operator's box).
    void runApi(std::string method, std::string path, std::string body, std::function<void(ApiAnswer)> done) {
        // The texts are moved into the job because it may run after onRequest has returned.
        gate->post([this, method = std::move(method), path = std::move(path), body = std::move(body),
                    done = std::move(done)] { done(api.handle(method, path, body)); });
    }
    Response page(std::string_view path);
    void reapIdleSessions();

    BridgeOptions options;
    std::mutex logMutex;
    ObjectTable table;
    Api api;
    std::unique_ptr<AccessGuard> guard;
    std::string policy;
    std::unique_ptr<boost::asio::thread_pool> workers;
    std::unique_ptr<CallGate> gate;
    std::unique_ptr<PageSocketContext> socketContext;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<platform::ScopedServices> services;
    std::thread reaper;
    std::mutex reaperMutex;
    std::condition_variable reaperWake;
    // Guarded by reaperMutex; it is the predicate the reaper waits on.
    bool stopping = false;
    bool running = false;
    int port = 0;
};

void Bridge::Impl::onRequest(Request request, Respond respond) {
    const std::string origin(request[http::field::origin]);
    const std::string path(pathOf(request.target()));
    const std::string method(request.method_string());
    // An allowed page may read every answer, its refusals included, so that
    // it learns why (a wrong token) rather than a bare network error.
    const bool allowedOrigin = !origin.empty() && guard->originAllowed(origin);
    // send captures by reference and runs only before onRequest returns.
    auto send = [&](Response r) {
        // Vary: Origin keeps a cache from serving one origin's answer, with or without its
        // Allow-Origin header, to another.
        r.set(http::field::vary, "Origin");
        if (allowedOrigin) r.set(http::field::access_control_allow_origin, origin);
        respond(std::move(r));
    };
    // Refusals go out before anything else runs, so a wrong Host or Origin reaches neither the API
    // nor the page files.
    if (const auto refused = guard->check(method, path, sv(request[http::field::host]), origin,
                                          sv(request[http::field::authorization])))
        return send(jsonResponse(refused->status, httpErrorJson(refused->status, refused->description)));
    // A preflight that passed the guard gets 204 with the methods and headers the API uses, which
    // the browser may cache for 600 seconds.
    if (request.method() == http::verb::options) {
        Response r{http::status::no_content, 11};
        r.set(http::field::access_control_allow_methods, "GET, POST, OPTIONS");
        r.set(http::field::access_control_allow_headers, "Authorization, Content-Type");
        r.set(http::field::access_control_max_age, "600");
        // A public page reaching a loopback service asks for this too.
        if (request["Access-Control-Request-Private-Network"] == "true")
            r.set("Access-Control-Allow-Private-Network", "true");
        return send(std::move(r));
    }
    if (Api::knows(method, path)) {
        // Captures by value because, when runHere refuses, it runs on a worker after onRequest has
        // returned. The body is moved to runApi only in that case, since the inline lambda reads
        // it in place.
        auto answer = [respond, allowedOrigin, origin](ApiAnswer a) {
            Response r = jsonResponse(a.status, std::move(a.json));
            r.set(http::field::vary, "Origin");
            if (allowedOrigin) r.set(http::field::access_control_allow_origin, origin);
            respond(std::move(r));
        };
        // Most calls are quick: run here while the gate has room, so that
        // the answer goes out from the thread that read the request.
        if (!gate->runHere([&] { answer(api.handle(method, path, request.body())); }))
            runApi(method, path, std::move(request.body()), std::move(answer));
        return;
    }
    if (request.method() == http::verb::get && pagePath(path)) return send(page(path));
    send(jsonResponse(404, httpErrorJson(404, Api::statusText(404))));
}

Response Bridge::Impl::page(std::string_view path) {
    // "/" serves /index.html; an unknown name gets the same JSON 404 as an unknown route.
    const Asset* asset = findAsset(path == "/" ? "/index.html" : path);
    if (!asset) return jsonResponse(404, httpErrorJson(404, Api::statusText(404)));
    Response r{http::status::ok, 11};
    r.set(http::field::content_type, std::string(asset->contentType));
    // Only page files carry the policy built in start; nosniff holds the browser to the stated
    // content type.
    r.set("Content-Security-Policy", policy);
    r.set("X-Content-Type-Options", "nosniff");
    r.set(http::field::cache_control, "no-cache");
    r.body() = std::string(asset->content);
    return r;
}

std::unique_ptr<Response> Bridge::Impl::checkUpgrade(const Request& request) {
    // Only /ws may upgrade; any other target gets 404 before the guard runs.
    if (pathOf(request.target()) != kSocketPath)
        return std::make_unique<Response>(jsonResponse(404, httpErrorJson(404, Api::statusText(404))));
    // The token comes in the socket's first message, never in the address.
    if (const auto refused = guard->check("GET", kSocketPath, sv(request[http::field::host]),
                                          sv(request[http::field::origin]), ""))
        return std::make_unique<Response>(jsonResponse(refused->status, httpErrorJson(refused->status, refused->description)));
    return nullptr;
}

void Bridge::Impl::reapIdleSessions() {
    // The reaper wakes four times per idle timeout, clamped to between 20 ms and 1 s. For example,
    // 10 minutes gives 150 s, held to 1 s, and 40 ms gives 10 ms, raised to 20 ms.
    const auto period = std::clamp<SteadyClock::duration>(options.idleTimeout / 4, std::chrono::milliseconds(20),
                                                           std::chrono::seconds(1));
    std::unique_lock lock(reaperMutex);
    while (!stopping) {
        reaperWake.wait_for(lock, period, [&] { return stopping; });
        if (stopping) break;
        // The lock is dropped while sessions expire so that stop can set stopping meanwhile; the
        // loop test sees it once the lock is taken again.
        lock.unlock();
        table.expire(SteadyClock::now(), options.idleTimeout);
        lock.lock();
    }
}

Bridge::Bridge(BridgeOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// stop returns at once when the bridge is not running, so destroying an unstarted or stopped
// bridge does nothing more.
Bridge::~Bridge() { stop(); }

void Bridge::start() {
    Impl& b = *impl_;
    if (b.running) return;
    ServerLimits limits;
    limits.maxHeaderBytes = b.options.maxHeaderBytes;
    limits.maxBodyBytes = b.options.maxBodyBytes;
    limits.readTimeout = b.options.readTimeout;
    limits.keepAliveTimeout = b.options.keepAliveTimeout;
    limits.maxConnections = b.options.maxConnections;
    limits.ioThreads = b.options.ioThreads;
    // As many calls as there are I/O threads may run on the thread that read
    // them, with as many spare threads standing by for when they block.
    limits.handlerThreads = std::min(b.options.ioThreads, b.options.threads);
    // The pool has at least one thread even when options.threads is 0. For example, 4 I/O threads
    // with 8 threads give 4 inline handlers and a pool of 8.
    b.workers = std::make_unique<boost::asio::thread_pool>(std::max<std::size_t>(b.options.threads, 1));
    b.gate = std::make_unique<CallGate>(b.options.threads, limits.handlerThreads,
                                        [&b](CallGate::Job job) { boost::asio::post(*b.workers, std::move(job)); });
    b.server = std::make_unique<HttpServer>(limits, b);
    // The guard, the page policy and the socket context are built after this from the port the
    // server reports.
    b.port = b.server->start(b.options.port);  // throws when an address is taken
    b.guard = std::make_unique<AccessGuard>(b.options.token, b.port, b.options.allowedOrigins);
    b.policy = pagePolicy(b.port);
    b.socketContext = std::make_unique<PageSocketContext>(PageSocketContext{
        *b.guard, b.table, b.options, [&b](std::string path, std::string body, std::function<void(ApiAnswer)> done) {
            // Socket requests name only a path. /api/classes is the one GET route and every other
            // route is POST, so Api::knows accepts them as kRoutes lists them.
            const std::string method = path == "/api/classes" ? "GET" : "POST";
            b.runApi(method, std::move(path), std::move(body), std::move(done));
        }});

    platform::Services mine;
    // PageDialogs wraps the dialogs installed before, together with the dialog timeout, and
    // LockedReader wraps the earlier reader. Both stay installed while services is held.
    mine.dialogs = std::make_shared<PageDialogs>(platform::services().dialogs, b.options.dialogTimeout, b.makeLog());
    mine.reader = std::make_shared<LockedReader>(platform::services().reader);
    b.services = std::make_unique<platform::ScopedServices>(std::move(mine));

    b.stopping = false;
    // stopping is cleared first so that a start after stop runs the reaper again.
    b.reaper = std::thread([&b] { b.reapIdleSessions(); });
    b.running = true;
}

void Bridge::stop() {
    Impl& b = *impl_;
    if (!b.running) return;
    {
        std::lock_guard lock(b.reaperMutex);
        // It is set under reaperMutex so the reaper cannot miss it between checking its predicate
        // and waiting.
        b.stopping = true;
    }
    b.reaperWake.notify_all();
    // The reaper is joined before closeAll so it never expires sessions while they are being
    // closed.
    b.reaper.join();
    // Boxes still open take the unattended answer; the calls under way end
    // and their answers go out before the connections close.
    b.table.closeAll();
    // Once the gate closes and the workers are joined, no API job is still running when the server
    // stops and the services are reset.
    b.gate->close();
    b.workers->join();
    b.server->stop();
    b.services.reset();
    b.running = false;
}

int Bridge::port() const { return impl_->port; }
const std::string& Bridge::token() const { return impl_->options.token; }
std::string Bridge::origin() const { return "http://" + std::string(kLoopback) + ":" + std::to_string(impl_->port); }

}  // namespace zan_pos::bridge

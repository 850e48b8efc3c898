#include "bridge/bridge.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

#include "bridge/access_guard.h"
#include "bridge/assets.h"
#include "bridge/http_error.h"
#include "bridge/locked_reader.h"
#include "bridge/object_table.h"
#include "bridge/page_dialogs.h"
#include "bridge/request_json.h"
#include "frame/registry.h"
#include "host/describe.h"
#include "platform/password_cipher.h"
#include "platform/services.h"

namespace zan_pos::bridge {

namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr const char* kJson = "application/json";
constexpr const char* kLoopback = "127.0.0.1";
// The page may use only what the bridge itself serves.
constexpr const char* kPagePolicy =
    "default-src 'self'; connect-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

std::string_view statusText(int status) {
    switch (status) {
        case 400: return "bad request";
        case 401: return "missing or wrong token";
        case 403: return "forbidden";
        case 404: return "not found";
        case 405: return "method not allowed";
        case 409: return "conflict";
        case 413: return "request body too large";
        case 500: return "internal error";
    }
    return "error";
}

}  // namespace

struct Bridge::Impl {
    explicit Impl(BridgeOptions o) : options(std::move(o)), table(makeLog(), options.verbose) {
        if (options.token.empty()) options.token = platform::randomToken(kTokenBytes);
    }

    std::function<void(std::string_view)> makeLog() {
        if (options.log) return options.log;
        return [this](std::string_view line) {
            std::lock_guard lock(logMutex);
            std::cerr << "zanpos serve: " << line << std::endl;
        };
    }

    void reply(httplib::Response& res, int status, const std::string& json) {
        res.status = status;
        res.set_content(json, kJson);
    }

    // Runs one API handler: protocol faults become their HTTP status, and
    // nothing a request does brings the server down.
    template <class Work>
    void answer(httplib::Response& res, Work&& work) {
        try {
            reply(res, 200, work());
        } catch (const HttpError& e) {
            reply(res, e.status(), httpErrorJson(e.status(), e.what()));
        } catch (const AutomationError& e) {
            reply(res, 200, automationErrorJson(e));
        } catch (const std::exception&) {
            reply(res, 500, httpErrorJson(500, statusText(500)));
        }
    }

    nlohmann::json body(const httplib::Request& req) { return parseRequest(req.body, options.maxDepth); }

    void routes();
    void servePage(const httplib::Request& req, httplib::Response& res);
    void serveEvents(const httplib::Request& req, httplib::Response& res);
    void reapIdleSessions();

    BridgeOptions options;
    std::mutex logMutex;
    ObjectTable table;
    httplib::Server server;
    std::unique_ptr<AccessGuard> guard;
    std::unique_ptr<platform::ScopedServices> services;
    std::thread listener;
    std::thread reaper;
    std::mutex reaperMutex;
    std::condition_variable reaperWake;
    bool stopping = false;
    bool running = false;
    int port = 0;
};

void Bridge::Impl::routes() {
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = req.get_header_value("Origin");
        // An allowed page may read every answer, its refusals included, so
        // that it learns why (a wrong token) rather than a bare network error.
        res.set_header("Vary", "Origin");
        if (!origin.empty() && guard->originAllowed(origin)) res.set_header("Access-Control-Allow-Origin", origin);
        if (const auto refusal = guard->check(req.method, req.path, req.get_header_value("Host"), origin,
                                              req.get_header_value("Authorization"))) {
            reply(res, refusal->status, httpErrorJson(refusal->status, refusal->description));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "OPTIONS") {
            res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
            res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
            res.set_header("Access-Control-Max-Age", "600");
            // A public page reaching a loopback service asks for this too.
            if (req.get_header_value("Access-Control-Request-Private-Network") == "true")
                res.set_header("Access-Control-Allow-Private-Network", "true");
            res.status = 204;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Refusals of the server library itself (oversized body, unknown path)
    // answer JSON like every other error.
    server.set_error_handler([this](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) reply(res, res.status, httpErrorJson(res.status, statusText(res.status)));
    });
    server.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        reply(res, 500, httpErrorJson(500, statusText(500)));
    });

    server.Post("/api/session", [this](const httplib::Request&, httplib::Response& res) {
        answer(res, [&] {
            const auto s = table.openSession();
            return "{\"session\": " + quote(s->id()) +
                   ", \"dialogTimeoutMs\": " + std::to_string(options.dialogTimeout.count()) +
                   ", \"idleTimeoutMs\": " + std::to_string(options.idleTimeout.count()) + "}";
        });
    });
    server.Post("/api/session/close", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            table.closeSession(textMember(body(req), "session"));
            return std::string("{\"closed\": true}");
        });
    });
    server.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) { serveEvents(req, res); });
    server.Get("/api/classes", [this](const httplib::Request&, httplib::Response& res) {
        answer(res, [] { return host::classesJson(); });
    });
    server.Post("/api/create", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            const auto r = body(req);
            return table.create(textMember(r, "session"), textMember(r, "progId"));
        });
    });
    server.Post("/api/call", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            const auto r = body(req);
            std::vector<Variant> args;
            if (const auto it = r.find("args"); it != r.end()) {
                if (!it->is_array()) throw HttpError(400, "member \"args\" must be an array");
                for (const auto& a : *it) args.push_back(toVariant(a));
            }
            return table.call(textMember(r, "object"), textMember(r, "member"), std::move(args));
        });
    });
    server.Post("/api/get", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            const auto r = body(req);
            return table.get(textMember(r, "object"), textMember(r, "property"));
        });
    });
    server.Post("/api/set", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            const auto r = body(req);
            const auto value = r.find("value");
            if (value == r.end()) throw HttpError(400, "member \"value\" is missing");
            return table.set(textMember(r, "object"), textMember(r, "property"), toVariant(*value));
        });
    });
    server.Post("/api/release", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return table.release(textMember(body(req), "object")); });
    });
    server.Post("/api/dialog", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] {
            const auto r = body(req);
            const auto dialog = r.find("dialog");
            const auto choice = r.find("answer");
            if (dialog == r.end() || !dialog->is_number_integer() || choice == r.end() ||
                !choice->is_number_integer())
                throw HttpError(400, "members \"dialog\" and \"answer\" (whole numbers) are required");
            const auto s = table.session(textMember(r, "session"));
            switch (s->answer(dialog->get<int>(), choice->get<int>())) {
                case Session::AnswerResult::Accepted: break;
                case Session::AnswerResult::UnknownDialog:
                    throw HttpError(409, "that box is no longer waiting (answered or timed out)");
                case Session::AnswerResult::NotAButton: throw HttpError(400, "that answer is not a button of the box");
            }
            return std::string("{\"accepted\": true}");
        });
    });
    server.Get("/", [this](const httplib::Request& req, httplib::Response& res) { servePage(req, res); });
    server.Get(R"(/[A-Za-z0-9_.-]+)", [this](const httplib::Request& req, httplib::Response& res) {
        servePage(req, res);
    });
}

void Bridge::Impl::servePage(const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = findAsset(req.path == "/" ? "/index.html" : req.path);
    if (!asset) {
        reply(res, 404, httpErrorJson(404, statusText(404)));
        return;
    }
    res.set_header("Content-Security-Policy", kPagePolicy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-cache");
    res.set_content(std::string(asset->content), std::string(asset->contentType));
}

void Bridge::Impl::serveEvents(const httplib::Request& req, httplib::Response& res) {
    std::shared_ptr<Session> s;
    try {
        s = table.session(req.get_param_value("session"));
    } catch (const HttpError& e) {
        reply(res, e.status(), httpErrorJson(e.status(), e.what()));
        return;
    }
    const std::uint64_t stream = s->attachStream();
    const auto heartbeat = options.heartbeat;
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Accel-Buffering", "no");
    auto first = std::make_shared<bool>(true);
    res.set_chunked_content_provider(
        "text/event-stream",
        [s, stream, heartbeat, first](std::size_t, httplib::DataSink& sink) {
            std::string out;
            if (*first) {
                *first = false;
                out = "retry: 1000\ndata: {\"type\": \"hello\", \"session\": " + quote(s->id()) + "}\n\n";
                return sink.write(out.data(), out.size());
            }
            std::vector<std::string> events;
            if (!s->nextEvents(stream, heartbeat, events)) {
                sink.done();
                return true;
            }
            // A comment line when there is nothing to say: a page that went
            // away shows up as a failed write.
            if (events.empty()) out = ": keep-alive\n\n";
            for (const auto& e : events) out += "data: " + e + "\n\n";
            return sink.write(out.data(), out.size());
        },
        [s, stream](bool) { s->detachStream(stream); });
}

void Bridge::Impl::reapIdleSessions() {
    const auto period = std::clamp<SteadyClock::duration>(options.idleTimeout / 4, std::chrono::milliseconds(20),
                                                           std::chrono::seconds(1));
    std::unique_lock lock(reaperMutex);
    while (!stopping) {
        reaperWake.wait_for(lock, period, [&] { return stopping; });
        if (stopping) break;
        lock.unlock();
        table.expire(SteadyClock::now(), options.idleTimeout);
        lock.lock();
    }
}

Bridge::Bridge(BridgeOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Bridge::~Bridge() { stop(); }

void Bridge::start() {
    Impl& b = *impl_;
    if (b.running) return;
    const std::size_t threads = b.options.threads;
    b.server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    b.server.set_payload_max_length(b.options.maxBodyBytes);
    b.server.set_keep_alive_max_count(100000);
    b.server.set_tcp_nodelay(true);
    // The library's default also shares the port with any other listener
    // (SO_REUSEPORT): a second bridge on the same port must fail instead.
    b.server.set_socket_options([](int sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    if (b.options.port == 0) {
        b.port = b.server.bind_to_any_port(kLoopback);
    } else {
        b.port = b.server.bind_to_port(kLoopback, b.options.port) ? b.options.port : -1;
    }
    if (b.port <= 0)
        throw std::runtime_error("cannot listen on " + std::string(kLoopback) + ":" + std::to_string(b.options.port));
    b.guard = std::make_unique<AccessGuard>(b.options.token, b.port, b.options.allowedOrigins);
    b.routes();

    platform::Services mine;
    mine.dialogs = std::make_shared<PageDialogs>(platform::services().dialogs, b.options.dialogTimeout, b.makeLog());
    mine.reader = std::make_shared<LockedReader>(platform::services().reader);
    b.services = std::make_unique<platform::ScopedServices>(std::move(mine));

    b.stopping = false;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    b.listener = std::thread([&b, ended] {
        b.server.listen_after_bind();
        *ended = true;
    });
    b.reaper = std::thread([&b] { b.reapIdleSessions(); });
    // stop() can only end a server that has begun to accept.
    while (!b.server.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    b.running = true;
}

void Bridge::stop() {
    Impl& b = *impl_;
    if (!b.running) return;
    {
        std::lock_guard lock(b.reaperMutex);
        b.stopping = true;
    }
    b.reaperWake.notify_all();
    b.reaper.join();
    b.table.closeAll();
    b.server.stop();
    b.listener.join();
    b.services.reset();
    b.running = false;
}

int Bridge::port() const { return impl_->port; }
const std::string& Bridge::token() const { return impl_->options.token; }
std::string Bridge::origin() const { return "http://" + std::string(kLoopback) + ":" + std::to_string(impl_->port); }

}  // namespace zan_pos::bridge

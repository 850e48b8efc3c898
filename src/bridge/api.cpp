/*
 * Turns one API request (a method, a path and a JSON body) into an HTTP status and a JSON answer.
 * handle matches the pair against a fixed route list and parses the body only in the routes that
 * read it. It passes the named members to the shared object table, whose sessions and objects last
 * across requests. Faults in the request become HTTP error statuses. An automation error raised by
 * a member comes back with status 200 as an automation error body.
 */
#include "bridge/api.h"

#include <array>
#include <functional>

#include "bridge/http_error.h"
#include "bridge/request_json.h"
#include "frame/registry.h"

namespace zan_pos::bridge {

namespace {

// A value outside the three kinds falls back to "method".
std::string_view memberKindName(MemberKind k) {
    switch (k) {
        case MemberKind::Method: return "method";
        case MemberKind::PropertyGet: return "get";
        case MemberKind::PropertyPut: return "put";
    }
    return "method";
}

// Every class the registry knows, with its members: what a page may call.
std::string classesJson() {
    nlohmann::json classes = nlohmann::json::array();
    for (const ClassInfo* info : Registry::instance().classes()) {
        nlohmann::json members = nlohmann::json::array();
        for (const MemberInfo& m : info->members) {
            nlohmann::json params = nlohmann::json::array();
            for (const ParamInfo& p : m.params)
                params.push_back({{"name", p.name},
                                  {"type", std::string(varTypeName(p.type))},
                                  {"byRef", p.byRef},
                                  {"optional", p.optional}});
            members.push_back({{"name", m.name}, {"kind", std::string(memberKindName(m.kind))}, {"params", params}});
        }
        nlohmann::json events = nlohmann::json::array();
        for (const EventInfo& e : info->events) events.push_back(e.name);
        classes.push_back({{"progId", info->progId}, {"name", info->name}, {"members", members}, {"events", events}});
    }
    // The replace handler puts the replacement character in place of invalid UTF-8 instead of
    // letting dump throw.
    return nlohmann::json{{"classes", classes}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct Route {
    std::string_view method;
    std::string_view path;
};

// These are the only method and path pairs the API answers. A known path with the wrong method,
// such as GET /api/call, is not found (404) rather than 405.
constexpr std::array<Route, 9> kRoutes{{
    {"POST", "/api/session"},
    {"POST", "/api/session/close"},
    {"GET", "/api/classes"},
    {"POST", "/api/create"},
    {"POST", "/api/call"},
    {"POST", "/api/get"},
    {"POST", "/api/set"},
    {"POST", "/api/release"},
    {"POST", "/api/dialog"},
}};

}  // namespace

bool Api::knows(std::string_view method, std::string_view path) {
    for (const Route& r : kRoutes)
        if (r.method == method && r.path == path) return true;
    return false;
}

// Any status not listed, for instance 429, falls back to the text "error".
std::string_view Api::statusText(int status) {
    switch (status) {
        case 400: return "bad request";
        case 401: return "missing or wrong token";
        case 403: return "forbidden";
        case 404: return "not found";
        case 405: return "method not allowed";
        case 409: return "conflict";
        case 413: return "request body too large";
        case 415: return "encoded request bodies are not accepted";
        case 431: return "request header fields too large";
        case 500: return "internal error";
    }
    return "error";
}

ApiAnswer Api::refusal(int status, std::string_view description) {
    return {status, httpErrorJson(status, description)};
}

ApiAnswer Api::handle(std::string_view method, std::string_view path, std::string_view body) {
    // Protocol faults become their HTTP status, and nothing a request does
    // brings the bridge down.
    try {
        if (!knows(method, path)) return refusal(404, statusText(404));
        // Parsing is deferred to the routes that read the body, so /api/session and /api/classes
        // succeed whatever body they carry.
        const auto request = [&] { return parseRequest(body, options_.maxDepth); };
        if (path == "/api/session") {
            const auto s = table_.openSession();
            // The session id is quoted as JSON text; both timeouts are sent in milliseconds.
            return {200, "{\"session\": " + quote(s->id()) +
                             ", \"dialogTimeoutMs\": " + std::to_string(options_.dialogTimeout.count()) +
                             ", \"idleTimeoutMs\": " + std::to_string(options_.idleTimeout.count()) + "}"};
        }
        if (path == "/api/session/close") {
            table_.closeSession(textMember(request(), "session"));
            return {200, "{\"closed\": true}"};
        }
        if (path == "/api/classes") return {200, classesJson()};
        if (path == "/api/create") {
            const auto r = request();
            return {200, table_.create(textMember(r, "session"), textMember(r, "progId"))};
        }
        if (path == "/api/call") {
            const auto r = request();
            std::vector<Variant> args;
            // "args" may be absent, which means no arguments. When present it must be an array,
            // and each element is converted to a Variant in order.
            if (const auto it = r.find("args"); it != r.end()) {
                if (!it->is_array()) throw HttpError(400, "member \"args\" must be an array");
                for (const auto& a : *it) args.push_back(toVariant(a));
            }
            return {200, table_.call(textMember(r, "object"), textMember(r, "member"), std::move(args))};
        }
        if (path == "/api/get") {
            const auto r = request();
            return {200, table_.get(textMember(r, "object"), textMember(r, "property"))};
        }
        if (path == "/api/set") {
            const auto r = request();
            const auto value = r.find("value");
            // An explicit JSON null counts as a value here; only a missing member is refused.
            if (value == r.end()) throw HttpError(400, "member \"value\" is missing");
            return {200, table_.set(textMember(r, "object"), textMember(r, "property"), toVariant(*value))};
        }
        if (path == "/api/release") return {200, table_.release(textMember(request(), "object"))};
        // /api/dialog
        const auto r = request();
        const auto dialog = r.find("dialog");
        const auto choice = r.find("answer");
        // Both must be JSON integers: 4.0 or "4" is refused with 400 before the session is looked
        // up.
        if (dialog == r.end() || !dialog->is_number_integer() || choice == r.end() || !choice->is_number_integer())
            throw HttpError(400, "members \"dialog\" and \"answer\" (whole numbers) are required");
        const auto s = table_.session(textMember(r, "session"));
        // Only Accepted falls through to the success answer; the other two results throw, giving
        // 409 and 400.
        switch (s->answer(dialog->get<int>(), choice->get<int>())) {
            case Session::AnswerResult::Accepted: break;
            case Session::AnswerResult::UnknownDialog:
                throw HttpError(409, "that box is no longer waiting (answered or timed out)");
            case Session::AnswerResult::NotAButton: throw HttpError(400, "that answer is not a button of the box");
        }
        return {200, "{\"accepted\": true}"};
    } catch (const HttpError& e) {
        // HttpError carries its own status and text, such as 400 for a malformed member.
        return refusal(e.status(), e.what());
    } catch (const AutomationError& e) {
        // The request was well formed and the member itself failed, so the status stays 200 and
        // the body carries the automation error.
        return {200, automationErrorJson(e)};
    } catch (const std::exception&) {
        // Any other exception becomes a bare 500 without its message.
        return refusal(500, statusText(500));
    }
}

}  // namespace zan_pos::bridge

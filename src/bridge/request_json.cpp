#include "bridge/request_json.h"

#include "bridge/http_error.h"
#include "host/json_arguments.h"

namespace zan_pos::bridge {

using nlohmann::json;

namespace {

struct TooDeep {};

}  // namespace

json parseRequest(std::string_view body, int maxDepth) {
    // The parser reports the depth of every element it meets: stop at once
    // when a document nests deeper than a request ever needs.
    const json::parser_callback_t limit = [maxDepth](int depth, json::parse_event_t, json&) {
        if (depth > maxDepth) throw TooDeep{};
        return true;
    };
    json request;
    try {
        request = json::parse(body.begin(), body.end(), limit);
    } catch (const TooDeep&) {
        throw HttpError(400, "request nested deeper than " + std::to_string(maxDepth) + " levels");
    } catch (const json::parse_error& e) {
        // The parser's own text quotes the body; the position is enough.
        throw HttpError(400, "malformed JSON at byte " + std::to_string(e.byte));
    } catch (const json::exception&) {
        throw HttpError(400, "malformed JSON");
    }
    if (!request.is_object()) throw HttpError(400, "the request must be a JSON object");
    return request;
}

std::string textMember(const json& request, std::string_view name) {
    const auto it = request.find(name);
    if (it == request.end() || !it->is_string())
        throw HttpError(400, "member \"" + std::string(name) + "\" (text) is missing");
    return it->get<std::string>();
}

Variant toVariant(const json& value) {
    if (auto v = host::variantOfJson(value)) return std::move(*v);
    throw HttpError(400, std::string(host::kArgumentKinds));
}

std::string quote(std::string_view text) {
    return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string automationErrorJson(const AutomationError& e) {
    return "{\"error\": {\"number\": " + std::to_string(e.number()) + ", \"description\": " +
           quote(e.description()) + ", \"source\": " + quote(e.source()) + "}}";
}

std::string httpErrorJson(int status, std::string_view description) {
    return "{\"error\": {\"status\": " + std::to_string(status) + ", \"description\": " + quote(description) +
           "}}";
}

}  // namespace zan_pos::bridge

#include "bridge/request_json.h"

#include <algorithm>
#include <limits>

#include "bridge/http_error.h"
#include "host/json_arguments.h"

namespace zan_pos::bridge {

using nlohmann::json;

namespace {

struct TooDeep {};

// How deep arrays and objects nest in the text, counting brackets outside
// strings: never less than the parser finds before the text ends or turns
// out malformed.
int nestingBound(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}') --depth;
    }
    return deepest;
}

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
        // The depth check costs the parser a call per element: a request
        // that cannot be too deep is parsed without it.
        request = nestingBound(body) <= maxDepth ? json::parse(body.begin(), body.end())
                                                 : json::parse(body.begin(), body.end(), limit);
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

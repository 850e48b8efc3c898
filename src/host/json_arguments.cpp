/*
 * Turns JSON text from a host into Variant arguments. argumentsOfJson reads an array and
 * valueOfJson a single value, and both go through a depth-limited parse and then variantOfJson.
 * Only null, booleans, strings and numbers are accepted, and every failure raises Invalid
 * procedure call with a message that never repeats the input.
 */
#include "host/json_arguments.h"

#include <limits>
#include <string>

#include "frame/automation_error.h"

namespace zan_pos::host {

using nlohmann::json;

namespace {

// Deeper than any argument list needs: a caller's text cannot make the
// parser recurse without bound.
constexpr int kMaxDepth = 8;

// Thrown from the parser callback to abandon parsing; caught only in parse.
struct TooDeep {};

json parse(std::string_view text, std::string_view what) {
    const json::parser_callback_t limit = [](int depth, json::parse_event_t, json&) {
        // Throwing from the callback stops the parser before it descends any further.
        if (depth > kMaxDepth) throw TooDeep{};
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), limit);
    } catch (const TooDeep&) {
        // what names the text in the message, e.g. "arguments nested too deeply".
        err::raise(err::kInvalidProcedureCall, std::string(what) + " nested too deeply");
    } catch (const json::parse_error& e) {
        // The parser's own text quotes the input, which may hold a secret.
        err::raise(err::kInvalidProcedureCall,
                   std::string(what) + " not JSON (at byte " + std::to_string(e.byte) + ")");
    } catch (const json::exception&) {
        // Any other library error is reported without the input's text as well.
        err::raise(err::kInvalidProcedureCall, std::string(what) + " not JSON");
    }
}

Variant argument(const json& value) {
    if (auto v = variantOfJson(value)) return std::move(*v);
    // Arrays and objects have no Variant form, so variantOfJson gives nothing and the argument is
    // refused.
    err::raise(err::kInvalidProcedureCall, kArgumentKinds);
}

}  // namespace

Variant variantOfWholeNumber(std::int64_t number) {
    // Whole numbers that fit 32 bits become Long and larger ones become Double: 3000000000 gives a
    // Double.
    if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(number));
    return Variant(static_cast<double>(number));
}

std::optional<Variant> variantOfJson(const json& value) {
    switch (value.type()) {
        // JSON null becomes Empty, not Null.
        case json::value_t::null: return Variant();
        case json::value_t::boolean: return Variant(value.get<bool>());
        case json::value_t::string: return Variant(value.get<std::string>());
        case json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            // Values above the int64 maximum go straight to Double instead of wrapping to a
            // negative number in the cast below.
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Variant(static_cast<double>(u));
            return variantOfWholeNumber(static_cast<std::int64_t>(u));
        }
        case json::value_t::number_integer: return variantOfWholeNumber(value.get<std::int64_t>());
        case json::value_t::number_float: return Variant(value.get<double>());
        default: return std::nullopt;
    }
}

std::vector<Variant> argumentsOfJson(std::string_view arrayText) {
    std::vector<Variant> args;
    // Blank or empty text means no arguments, not a parse error.
    if (arrayText.find_first_not_of(" \t\r\n") == std::string_view::npos) return args;
    const json list = parse(arrayText, "arguments");
    // A single value that is not an array is refused rather than taken as one argument.
    if (!list.is_array()) err::raise(err::kInvalidProcedureCall, "the arguments must be a JSON array");
    args.reserve(list.size());
    // The elements convert in order; the first unsupported one raises, and no arguments are
    // returned.
    for (const json& a : list) args.push_back(argument(a));
    return args;
}

Variant valueOfJson(std::string_view valueText) { return argument(parse(valueText, "value")); }

}  // namespace zan_pos::host

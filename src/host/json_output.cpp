/*
 * Turns call results and arguments into the text and JSON that hosts print. jsonValue maps each
 * Variant type to one JSON literal and sends texts and objects through jsonString for quoting and
 * escaping. jsonArray and jsonCallLine join those values with ", ". displayText gives objects a
 * bracketed class name, and jsonValue reuses that name as a JSON string.
 */
#include "host/json_output.h"

#include <cmath>
#include <cstdio>

#include "frame/object.h"

namespace zan_pos::host {

namespace {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace

std::string jsonValue(const Variant& v) {
    switch (v.type()) {
        case VarType::Empty:
        case VarType::Null: return "null";
        case VarType::Bool: return v.toBool() ? "true" : "false";
        case VarType::I2:
        case VarType::I4: return v.toText();
        // JSON has no literal for infinity or NaN, so such doubles are written as null.
        case VarType::Double: return std::isfinite(v.toDouble()) ? v.toText() : "null";
        case VarType::Object: return jsonString(displayText(v));
        default: return jsonString(v.toText());
    }
}

std::string displayText(const Variant& v) {
    if (v.isNull()) return "Null";
    if (v.type() == VarType::Object) {
        const ObjectPtr o = v.toObject();
        // An empty object reference reads "[object Nothing]"; otherwise the class's name from
        // classInfo appears, e.g. "[object clsJSON]".
        return "[object " + (o ? o->classInfo().name : std::string("Nothing")) + "]";
    }
    return v.toText();
}

std::string jsonArray(const std::vector<Variant>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += jsonValue(values[i]);
    }
    return out + "]";
}

std::string jsonCallLine(const Variant& result, const std::vector<Variant>& args,
                         const std::vector<bool>& secret) {
    std::string line = "{\"result\": " + jsonValue(result) + ", \"args\": [";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) line += ", ";
        // An index past the end of secret counts as not secret, so a shorter or empty mask shows
        // the remaining arguments in full.
        line += i < secret.size() && secret[i] ? jsonString(kMaskedArgument) : jsonValue(args[i]);
    }
    return line + "]}";
}

}  // namespace zan_pos::host

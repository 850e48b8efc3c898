/*
 * Gives checked access to parsed document nodes and converts values to text for callers. Each
 * accessor tests the node kind before reading it. An array or object asked the other's kind of
 * question raises Invalid procedure call (hasMember raises Member not supported instead), and any
 * other kind raises Object required through notAContainer. textOf turns a scalar node into text,
 * and writeVariant appends a caller's value to an OutBuffer as JSON. member can add to the
 * document through memberOrCreate, so it needs the Document as well as the node.
 */
#include "json/node_access.h"

#include <limits>

#include "frame/automation_error.h"
#include "json/json_escape.h"
#include "json/number_text.h"

namespace zan_pos::json {

namespace {
[[noreturn]] void notAContainer() { err::raise(err::kObjectRequired, "the JSON value is not an object or array"); }
}  // namespace

Node& member(Document& doc, Node& object, std::string_view name) {
    if (object.kind == Kind::Array) err::raise(err::kInvalidProcedureCall, "a JSON array has no named members");
    if (object.kind != Kind::Object) notAContainer();
    return doc.memberOrCreate(object, name);
}

Node& element(Node& array, std::int32_t position) {
    if (array.kind == Kind::Object) err::raise(err::kInvalidProcedureCall, "a JSON object has no numbered elements");
    if (array.kind != Kind::Array) notAContainer();
    // The position < 1 test comes first, so the unsigned cast only ever sees positive values: with
    // 3 elements, positions 1 to 3 pass, while 0 or 4 raise.
    if (position < 1 || static_cast<std::uint32_t>(position) > array.array->size)
        err::raise(err::kSubscriptOutOfRange, "element " + std::to_string(position));
    // Positions start at 1, so position 2 reads items[1].
    return array.array->items[position - 1];
}

std::int16_t countOf(const Node& node) {
    if (node.kind != Kind::Object && node.kind != Kind::Array) notAContainer();
    const std::uint32_t count = node.childCount();
    // The check comes before the narrowing cast, so 40000 members raise an error rather than wrap
    // to a negative count.
    if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int16_t>::max()))
        err::raise(err::kOverflow, "more than 32767 members");
    return static_cast<std::int16_t>(count);
}

bool hasMember(const Node& root, std::string_view name) {
    if (root.kind == Kind::Array) err::raise(err::kMemberNotSupported, "a JSON array has no named members");
    if (root.kind != Kind::Object) notAContainer();
    // Every name is compared; the answer does not depend on where it stands.
    bool found = false;
    // Uses |= rather than returning early; a name that appears twice still gives true.
    for (std::uint32_t i = 0; i < root.object->size; ++i) found |= root.object->items[i].nameView() == name;
    return found;
}

Node& requireObject(Node& node) {
    if (node.kind == Kind::Array) err::raise(err::kInvalidProcedureCall, "a JSON array has no named members");
    if (node.kind != Kind::Object) notAContainer();
    return node;
}

std::string textOf(const Node& node) {
    // writeInteger and writeDouble each write at most kNumberTextMax bytes into this buffer.
    char buffer[kNumberTextMax];
    switch (node.kind) {
        case Kind::Unset: return {};
        case Kind::Text: return std::string(node.textView());
        case Kind::Integer: return std::string(buffer, writeInteger(node.integer, buffer));
        case Kind::Double: return std::string(buffer, writeDouble(node.number, buffer));
        case Kind::Boolean: return node.boolean ? "True" : "False";
        case Kind::Null: err::raise(err::kInvalidUseOfNull, "a JSON null has no text form");
        // Object and Array leave the switch and reach the Type mismatch raise below it.
        case Kind::Object:
        case Kind::Array: break;
    }
    err::raise(err::kTypeMismatch, "a JSON object or array has no text form");
}

void writeVariant(OutBuffer& out, const Variant& value) {
    switch (value.type()) {
        case VarType::Null: out.append("null", 4); return;
        // A date's text goes between quotes exactly as toText gives it, without the escaping that
        // strings get.
        case VarType::Date:
            out.put('"');
            out.append(value.toText());
            out.put('"');
            return;
        case VarType::String:
            out.put('"');
            appendEncoded(out, value.text());
            out.put('"');
            return;
        case VarType::Bool: out.append(value.toBool() ? std::string_view("true") : std::string_view("false")); return;
        case VarType::Bytes: {
            // The only array value a caller can hand in: its elements in order.
            const Bytes bytes = value.toBytes();
            out.put('[');
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (i) out.put(',');
                out.append(std::to_string(bytes[i]));
            }
            out.put(']');
            return;
        }
        case VarType::Double: {
            // Writes straight into the reserved room, then commits only the length actually
            // written.
            out.commit(writeDouble(value.toDouble(), out.reserve(kNumberTextMax)));
            return;
        }
        case VarType::Object: return;  // any other object writes nothing
        default: {
            // Numbers and unset: the default text form, never a comma.
            std::string text = value.toText();
            // A comma in the text, as in "1,5", becomes a point, giving 1.5.
            for (char& c : text)
                if (c == ',') c = '.';
            out.append(text);
            return;
        }
    }
}

}  // namespace zan_pos::json

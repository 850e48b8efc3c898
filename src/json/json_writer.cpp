#include "json/json_writer.h"

#include "json/json_escape.h"
#include "json/number_text.h"

namespace zan_pos::json {

void writeNode(OutBuffer& out, const Node& node) {
    switch (node.kind) {
        case Kind::Unset: return;
        case Kind::Null: out.append("null", 4); return;
        case Kind::Boolean:
            if (node.boolean) out.append("true", 4);
            else out.append("false", 5);
            return;
        case Kind::Integer: out.commit(writeInteger(node.integer, out.reserve(kNumberTextMax))); return;
        case Kind::Double: out.commit(writeDouble(node.number, out.reserve(kNumberTextMax))); return;
        case Kind::Text:
            out.put('"');
            appendEncoded(out, node.textView());
            out.put('"');
            return;
        case Kind::Object: {
            out.put('{');
            const ObjectBody& body = *node.object;
            for (std::uint32_t i = 0; i < body.size; ++i) {
                const Member& m = body.items[i];
                char* o = out.reserve(m.nameLength + 4);
                *o++ = i ? ',' : '"';
                if (i) *o++ = '"';
                std::memcpy(o, m.name, m.nameLength);
                o += m.nameLength;
                *o++ = '"';
                *o++ = ':';
                out.commit(m.nameLength + (i ? 4 : 3));
                writeNode(out, m.value);
            }
            out.put('}');
            return;
        }
        case Kind::Array: {
            out.put('[');
            const ArrayBody& body = *node.array;
            for (std::uint32_t i = 0; i < body.size; ++i) {
                if (i) out.put(',');
                writeNode(out, body.items[i]);
            }
            out.put(']');
            return;
        }
    }
}

std::string writeDocument(const Node& root, std::size_t expectedSize) {
    OutBuffer out(expectedSize ? expectedSize : 256);
    writeNode(out, root);
    return out.take();
}

}  // namespace zan_pos::json

#include "json/json_writer.h"

#include "json/json_escape.h"
#include "json/number_text.h"

namespace zan_pos::json {

namespace {
bool isPlainInteger(const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] == '.' || text[i] == 'E') return false;
    return true;
}
}  // namespace

void writeNode(OutBuffer& out, const Node& node) {
    switch (node.kind) {
        case Kind::Unset: return;
        case Kind::Null: out.append("null", 4); return;
        case Kind::Boolean:
            if (node.boolean) out.append("true", 4);
            else out.append("false", 5);
            return;
        case Kind::Integer: out.commit(writeInteger(node.integer, out.reserve(kNumberTextMax))); return;
        case Kind::Double: {
            char* o = out.reserve(kNumberTextMax + 2);
            std::size_t n = writeDouble(node.number, o);
            // A whole number beyond the 32-bit range would read back as an
            // integer that does not fit, and end its object: mark it as a
            // double so that the document survives a round trip.
            if ((node.number >= 2147483648.0 || node.number < -2147483648.0) && isPlainInteger(o, n)) {
                o[n++] = '.';
                o[n++] = '0';
            }
            out.commit(n);
            return;
        }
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

// Feeds arbitrary text to the lenient JSON parser, then reads and writes the
// document it leaves. Whatever the input: no crash, no hang, and a document
// without unset values writes the same text again after a round trip (except
// doubles within 15-digit rounding of the largest double, whose text reads
// back as out of range). Every scanning path reads and escapes the text
// exactly as the one in use does, and reads no byte past its end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frame/automation_error.h"
#include "json/cls_json.h"
#include "json/json_document.h"
#include "json/simd_path.h"

namespace {

// Whether the written text cannot be expected to read back the same.
bool hasUnset(const zan_pos::json::Node& node) {
    using zan_pos::json::Kind;
    switch (node.kind) {
        case Kind::Unset: return true;
        case Kind::Double: return node.number > 1e308 || node.number < -1e308;
        case Kind::Object:
            for (std::uint32_t i = 0; i < node.object->size; ++i)
                if (hasUnset(node.object->items[i].value)) return true;
            return false;
        case Kind::Array:
            for (std::uint32_t i = 0; i < node.array->size; ++i)
                if (hasUnset(node.array->items[i])) return true;
            return false;
        default: return false;
    }
}

// The queries may fail with an automation error, never otherwise.
template <class Call>
void query(Call&& call) {
    try {
        call();
    } catch (const zan_pos::AutomationError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    zan_pos::clsJSON json;
    zan_pos::Variant code, message, source;
    if (!json.mtdStringToJSON(text, code, message, source)) std::abort();
    if (!json.document()) {
        if (code != zan_pos::Variant(std::int32_t{2070102})) std::abort();
        return 0;
    }

    const std::string written = json.mtdToString();
    const std::string encoded = zan_pos::clsJSON::Encode(text);
    std::string unicodeInput = text;
    const std::string unicode = json.toUnicode(unicodeInput);
    for (const zan_pos::json::SimdPath path : zan_pos::json::availableSimdPaths()) {
        const zan_pos::json::ScopedSimdPath scoped(path);
        zan_pos::clsJSON other;
        // Read where the fuzzer put the bytes, in storage of exactly their
        // size: a read past the text's end is reported there.
        if (!other.load(std::string_view(reinterpret_cast<const char*>(data), size)) || other.mtdToString() != written)
            std::abort();
        if (zan_pos::clsJSON::Encode(text) != encoded) std::abort();
        std::string copy = text;
        if (json.toUnicode(copy) != unicode) std::abort();
    }
    const bool complete = !hasUnset(json.document()->root());
    zan_pos::clsJSON again;
    if (!again.load(written)) std::abort();
    if (complete && again.mtdToString() != written) std::abort();

    // The queries, on a name the document has (when it has one) and on one it
    // lacks, which each read creates.
    const zan_pos::json::Node& root = json.document()->root();
    std::string name = "missing";
    if (root.kind == zan_pos::json::Kind::Object && root.object->size > 0)
        name = std::string(root.object->items[0].nameView());
    query([&] { json.mtdCount(""); });
    query([&] { json.mtdCount(name); });
    query([&] { json.mtdGetItem(name); });
    query([&] { json.mtdIsExist(name); });
    query([&] { json.mtdGetChild(1, name, false, ""); });
    query([&] { json.mtdGetChild(1, "x", true, name); });
    query([&] { json.jsonToRecordSet(); });
    json.mtdToString();

    // The escapers take any bytes.
    json.toUnicode(text);
    zan_pos::clsJSON::Encode(text);
    if (text.size() < 4096) query([&] { json.StringToJSON(text); });
    return 0;
}

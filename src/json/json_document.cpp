/*
 * Finds object members by name and appends new ones, with every member array in the document's
 * arena. A lookup scans the members in order, testing fingerprint, length and bytes. When a name
 * is missing, memberOrCreate grows the array by doubling and appends a member with a copied name
 * and an unset value.
 */
#include "json/json_document.h"

#include <algorithm>
#include <cstring>

namespace zan_pos::json {

Member* Document::findMember(const Node& object, std::string_view name) noexcept {
    ObjectBody& body = *object.object;
    const std::uint32_t fingerprint = nameFingerprint(name.data(), name.size());
    for (std::uint32_t i = 0; i < body.size; ++i) {
        Member& m = body.items[i];
        // The fingerprint test rejects most other names cheaply; the length and byte comparison
        // settle it.
        if (m.fingerprint == fingerprint && m.nameLength == name.size() &&
            std::memcmp(m.name, name.data(), name.size()) == 0)
            return &m;
    }
    return nullptr;
}

Node& Document::memberOrCreate(Node& object, std::string_view name) {
    if (Member* m = findMember(object, name)) return m->value;
    ObjectBody& body = *object.object;
    if (body.size == body.capacity) {
        // Doubling from at least 4: capacities go 4, 8, 16. A full array is copied into a fresh
        // one, so a Member or Node reference taken earlier points into the old array.
        const std::uint32_t capacity = std::max<std::uint32_t>(4, body.capacity * 2);
        Member* items = arena_.allocateArray<Member>(capacity);
        if (body.size) std::memcpy(static_cast<void*>(items), body.items, sizeof(Member) * body.size);
        body.items = items;
        body.capacity = capacity;
    }
    Member& added = body.items[body.size++];
    added.name = arena_.copyText(name.data(), name.size());
    added.nameLength = static_cast<std::uint32_t>(name.size());
    added.fingerprint = nameFingerprint(name.data(), name.size());
    added.value = Node{};
    return added.value;
}

}  // namespace zan_pos::json

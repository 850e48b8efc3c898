#pragma once

// The document tree: objects (ordered, unique case-sensitive names), arrays,
// text, 32-bit integers, doubles, Booleans, null and unset. Every node, member
// array and text lives in the document's arena; the parser copies the
// strings and names of the source into one buffer there as it reads them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "json/json_arena.h"

namespace zan_pos::json {

namespace detail {

// One multiplication: the parser takes a digest of every member name.
inline std::uint32_t mixFingerprint(std::uint64_t head, std::uint64_t tail, std::size_t size) noexcept {
    const std::uint64_t mixed = (head ^ ((tail << 29) | (tail >> 35)) ^ size) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(mixed >> 32) ^ static_cast<std::uint32_t>(mixed);
}

inline std::uint64_t lastEight(const char* name, std::size_t size) noexcept {
    std::uint64_t tail = 0;
    if (size > 8) std::memcpy(&tail, name + size - 8, 8);
    return tail;
}

}  // namespace detail

// A 32-bit digest of a name, equal for equal names: its first eight bytes
// (zero beyond its end), its last eight and its length.
inline std::uint32_t nameFingerprint(const char* name, std::size_t size) noexcept {
    // Short names are gathered from fixed-size loads that stay inside the
    // name: a copy of a variable number of bytes into a word goes through
    // memory, and the load of that word then waits for the bytes to land.
    std::uint64_t head;
    if (size >= 8) {
        std::memcpy(&head, name, 8);
    } else if (size >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, name, 4);
        std::memcpy(&last, name + size - 4, 4);
        head = first | (std::uint64_t{last} << (8 * (size - 4)));
    } else if (size > 0) {
        const auto* u = reinterpret_cast<const unsigned char*>(name);
        head = u[0] | (std::uint64_t{u[size / 2]} << (8 * (size / 2))) | (std::uint64_t{u[size - 1]} << (8 * (size - 1)));
    } else {
        head = 0;
    }
    return detail::mixFingerprint(head, detail::lastEight(name, size), size);
}

// The same digest for a name followed by at least seven readable bytes (the
// parser's padded string buffer): one load and a mask, no branch on the
// length.
inline std::uint32_t paddedNameFingerprint(const char* name, std::size_t size) noexcept {
    std::uint64_t head;
    std::memcpy(&head, name, 8);
    head &= size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
    return detail::mixFingerprint(head, detail::lastEight(name, size), size);
}

enum class Kind : std::uint8_t { Unset, Null, Boolean, Integer, Double, Text, Object, Array };

struct Node;
struct Member;

struct ObjectBody {
    Member* items;
    std::uint32_t size;
    std::uint32_t capacity;
};

struct ArrayBody {
    Node* items;
    std::uint32_t size;
    std::uint32_t capacity;
};

struct Node {
    Kind kind = Kind::Unset;
    std::uint32_t length = 0;  // bytes of text
    union {
        std::uint64_t bits = 0;
        bool boolean;
        std::int32_t integer;
        double number;
        const char* text;
        ObjectBody* object;
        ArrayBody* array;
    };

    std::string_view textView() const noexcept { return {text, length}; }
    std::uint32_t childCount() const noexcept {
        return kind == Kind::Object ? object->size : kind == Kind::Array ? array->size : 0;
    }
};

struct Member {
    const char* name;
    // Adjacent, in this order: the parser reads and writes them as one
    // 64-bit key.
    std::uint32_t nameLength;
    std::uint32_t fingerprint;  // of the name: a cheap first test for a repeated name
    Node value;

    std::string_view nameView() const noexcept { return {name, nameLength}; }
};
static_assert(offsetof(Member, fingerprint) == offsetof(Member, nameLength) + 4);

class Document {
public:
    Arena& arena() noexcept { return arena_; }
    Node& root() noexcept { return root_; }
    const Node& root() const noexcept { return root_; }

    // The member of that exact name, or nullptr.
    static Member* findMember(const Node& object, std::string_view name) noexcept;
    // Reading a missing name creates it with an unset value: the dictionary
    // behaviour the queries expose.
    Node& memberOrCreate(Node& object, std::string_view name);

private:
    Arena arena_;
    Node root_;
};

using DocumentPtr = std::shared_ptr<Document>;

}  // namespace zan_pos::json

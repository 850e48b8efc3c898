#include "json/json_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "json/escape_segment.h"
#include "json/json_escape.h"
#include "json/number_text.h"

namespace zan_pos::json {

namespace {

bool isPlainInteger(const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] == '.' || text[i] == 'E') return false;
    return true;
}

// The largest buffer a writer on this thread has used, kept for the next:
// writing document after document then reuses memory already mapped
// rather than having the system map and fault in fresh pages every time.
thread_local bool spareBufferGone = false;

struct SpareBuffer {
    static constexpr std::size_t kMaxKept = std::size_t{64} << 20;
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;
    ~SpareBuffer() { spareBufferGone = true; }
};

// Null once the thread's storage is gone (a writer run from a destructor at exit).
SpareBuffer* spareBuffer() {
    if (spareBufferGone) return nullptr;
    thread_local SpareBuffer spare;
    return &spare;
}

// Writes through a cursor held in a register: every piece first makes sure
// of room for its largest possible size, then writes without further checks.
// P picks the escaper's scanning code.
template <SimdPath P>
class Writer {
public:
    // Storage left uninitialised: every byte handed out is written first.
    explicit Writer(std::size_t expected) : capacity_(expected < 256 ? 256 : expected) {
        SpareBuffer* spare = spareBuffer();
        if (spare && spare->data && spare->capacity >= capacity_) {
            buffer_ = std::move(spare->data);
            capacity_ = spare->capacity;
        } else {
            buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
        }
        limit_ = buffer_.get() + capacity_;
    }

    ~Writer() {
        SpareBuffer* spare = spareBuffer();
        if (spare && capacity_ <= SpareBuffer::kMaxKept && (!spare->data || capacity_ > spare->capacity)) {
            spare->data = std::move(buffer_);
            spare->capacity = capacity_;
        }
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    char* begin() { return buffer_.get(); }

    char* write(char* o, const Node& node) {
        switch (node.kind) {
            case Kind::Object: return object(o, *node.object);
            case Kind::Array: return array(o, *node.array);
            default: return scalar(o, node);
        }
    }

    std::string finish(char* o) { return std::string(buffer_.get(), static_cast<std::size_t>(o - buffer_.get())); }

private:
    char* ensure(char* o, std::size_t bytes) {
        if (static_cast<std::size_t>(limit_ - o) >= bytes) [[likely]]
            return o;
        return grow(o, bytes);
    }

    [[gnu::noinline]] char* grow(char* o, std::size_t bytes) {
        const std::size_t used = static_cast<std::size_t>(o - buffer_.get());
        capacity_ = std::max(capacity_ * 2, used + bytes);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity_);
        std::memcpy(grown.get(), buffer_.get(), used);
        buffer_ = std::move(grown);
        limit_ = buffer_.get() + capacity_;
        return buffer_.get() + used;
    }

    // Values inside containers are written in the container's own loop;
    // only nested containers cost a call. A document of coordinates is
    // little else than short arrays of doubles.
    [[gnu::always_inline]] char* value(char* o, const Node& node) {
        if (node.kind == Kind::Object) return object(o, *node.object);
        if (node.kind == Kind::Array) return array(o, *node.array);
        return scalar(o, node);
    }

    [[gnu::noinline]] char* object(char* o, const ObjectBody& body) {
        o = ensure(o, 2);
        *o++ = '{';
        for (std::uint32_t i = 0; i < body.size; ++i) {
            const Member& m = body.items[i];
            o = ensure(o, std::size_t{m.nameLength} + 5);
            *o = ',';
            o += i != 0;
            *o++ = '"';
            detail::copyBytes(o, m.name, m.nameLength);
            o += m.nameLength;
            *o++ = '"';
            *o++ = ':';
            o = value(o, m.value);
        }
        o = ensure(o, 1);
        *o++ = '}';
        return o;
    }

    [[gnu::noinline]] char* array(char* o, const ArrayBody& body) {
        o = ensure(o, 2);
        *o++ = '[';
        const Node* const first = body.items;
        const Node* const end = first + body.size;
        for (const Node* item = first; item != end; ++item) {
            o = ensure(o, kNumberRoom + 1);
            *o = ',';
            o += item != first;
            // Numbers first, and short arrays (coordinates, pairs) written
            // here rather than in a call of their own: a document of
            // coordinates is little else.
            if (item->kind == Kind::Double) [[likely]]
                o = number(o, item->number);
            else if (item->kind == Kind::Array && item->array->size <= kShortArray)
                o = shortArray(o, *item->array);
            else
                o = value(o, *item);
        }
        o = ensure(o, 1);
        *o++ = ']';
        return o;
    }

    static constexpr std::size_t kShortArray = 4;
    // Room for a number and the ".0" a large whole number gets.
    static constexpr std::size_t kNumberRoom = kNumberTextMax + 2;

    [[gnu::always_inline]] char* shortArray(char* o, const ArrayBody& body) {
        o = ensure(o, 2 + kShortArray * (kNumberRoom + 1));
        *o++ = '[';
        const Node* const first = body.items;
        const Node* const end = first + body.size;
        for (const Node* item = first; item != end; ++item) {
            *o = ',';
            o += item != first;
            if (item->kind == Kind::Double) [[likely]] {
                o = number(o, item->number);
            } else {
                o = element(o, *item);
                // Room again for what the array may still hold.
                o = ensure(o, 1 + kShortArray * (kNumberRoom + 1));
            }
        }
        *o++ = ']';
        return o;
    }

    [[gnu::noinline]] char* element(char* o, const Node& node) { return value(o, node); }

    // Needs kNumberRoom bytes of room.
    [[gnu::always_inline]] char* number(char* o, double v) {
        const std::size_t n = writeDoubleOn<P>(v, o);
        // A whole number beyond the 32-bit range would read back as an
        // integer that does not fit, and end its object: mark it as a
        // double so that the document survives a round trip.
        if ((v >= 2147483648.0 || v < -2147483648.0) && isPlainInteger(o, n)) [[unlikely]] {
            std::memcpy(o + n, ".0", 2);
            return o + n + 2;
        }
        return o + n;
    }

    [[gnu::always_inline]] char* scalar(char* o, const Node& node) {
        switch (node.kind) {
            case Kind::Null:
                o = ensure(o, 4);
                std::memcpy(o, "null", 4);
                return o + 4;
            case Kind::Boolean:
                o = ensure(o, 5);
                std::memcpy(o, node.boolean ? "true" : "false", 5);
                return o + (node.boolean ? 4 : 5);
            case Kind::Integer:
                o = ensure(o, kNumberTextMax);
                return o + writeInteger(node.integer, o);
            case Kind::Double: return number(ensure(o, kNumberRoom), node.number);
            case Kind::Text: return text(o, node.textView());
            default: return o;  // unset: nothing at all
        }
    }

    char* text(char* o, std::string_view s) {
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const auto* end = p + s.size();
        o = ensure(o, 1);
        *o++ = '"';
        if (s.size() <= 256) {
            // Most texts: one check, the escaping inlined.
            o = ensure(o, kMaxEscapeGrowth * s.size());
            o = detail::escapeSegment<detail::Escaper::Encode, P>(o, p, end);
        } else {
            while (p < end) {
                const auto* cut = segmentEnd(p, end);
                o = ensure(o, kMaxEscapeGrowth * static_cast<std::size_t>(cut - p));
                o = detail::escapeSegment<detail::Escaper::Encode, P>(o, p, cut);
                p = cut;
            }
        }
        o = ensure(o, 1);
        *o++ = '"';
        return o;
    }

    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    char* limit_;
};

}  // namespace

namespace {

template <SimdPath P>
void writeNodeOn(OutBuffer& out, const Node& node) {
    Writer<P> writer(256);
    char* end = writer.write(writer.begin(), node);
    out.append(writer.begin(), static_cast<std::size_t>(end - writer.begin()));
}

template <SimdPath P>
std::string writeDocumentOn(const Node& root, std::size_t expectedSize) {
    Writer<P> writer(expectedSize);
    return writer.finish(writer.write(writer.begin(), root));
}

}  // namespace

void writeNode(OutBuffer& out, const Node& node) {
    if (simdPath() == SimdPath::Sse2) writeNodeOn<SimdPath::Sse2>(out, node);
    else writeNodeOn<SimdPath::Portable>(out, node);
}

std::string writeDocument(const Node& root, std::size_t expectedSize) {
    if (simdPath() == SimdPath::Sse2) return writeDocumentOn<SimdPath::Sse2>(root, expectedSize);
    return writeDocumentOn<SimdPath::Portable>(root, expectedSize);
}

}  // namespace zan_pos::json

#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace zan_pos::json {

// Bump allocator owning every node, member array and decoded text of one
// document: a parse makes no heap allocation per node, and the whole tree
// goes away with the document in one step.
class Arena {
public:
    Arena() = default;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void* allocate(std::size_t bytes) {
        bytes = (bytes + 7) & ~std::size_t{7};
        if (static_cast<std::size_t>(end_ - cursor_) < bytes) return allocateSlow(bytes);
        void* result = cursor_;
        cursor_ += bytes;
        return result;
    }

    template <class T>
    T* allocateArray(std::size_t count) {
        return static_cast<T*>(allocate(sizeof(T) * count));
    }

    const char* copyText(const char* data, std::size_t size) {
        if (size == 0) return "";
        char* out = static_cast<char*>(allocate(size));
        std::memcpy(out, data, size);
        return out;
    }

    // Sizes the next block: a parse reserves about what the text will need.
    void reserveHint(std::size_t bytes) { nextBlock_ = bytes < kMinBlock ? kMinBlock : bytes; }

private:
    static constexpr std::size_t kMinBlock = 4096;
    static constexpr std::size_t kMaxBlock = std::size_t{1} << 22;

    void* allocateSlow(std::size_t bytes);
    char* newBlock(std::size_t size);

    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    std::size_t nextBlock_ = kMinBlock;
};

}  // namespace zan_pos::json

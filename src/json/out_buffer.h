#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace zan_pos::json {

// The writers' output: a std::string used as raw storage, written through a
// pointer after one capacity check per piece, handed out without a copy.
class OutBuffer {
public:
    explicit OutBuffer(std::size_t expected = 256) { storage_.resize(expected < 64 ? 64 : expected); }

    // Room for `bytes` more; write them, then commit how many were used.
    char* reserve(std::size_t bytes) {
        if (size_ + bytes > storage_.size()) grow(size_ + bytes);
        return storage_.data() + size_;
    }
    void commit(std::size_t bytes) noexcept { size_ += bytes; }

    void put(char c) { *reserve(1) = c, ++size_; }
    void append(const char* data, std::size_t bytes) {
        std::memcpy(reserve(bytes), data, bytes);
        size_ += bytes;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }

    std::size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return {storage_.data(), size_}; }

    std::string take() {
        storage_.resize(size_);
        size_ = 0;
        return std::move(storage_);
    }

private:
    void grow(std::size_t needed) {
        std::size_t capacity = storage_.size() * 2;
        if (capacity < needed) capacity = needed;
        storage_.resize(capacity);
    }

    std::string storage_;
    std::size_t size_ = 0;
};

}  // namespace zan_pos::json

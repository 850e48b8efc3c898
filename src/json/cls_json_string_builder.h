#pragma once

#include <cstdint>
#include <string>

#include "frame/object.h"
#include "json/utf16_text.h"

namespace zan_pos {

// A growable text buffer with the published sizing rules of a UTF-16 buffer:
// lengths, indexes and capacities are counted in UTF-16 characters, and the
// reported capacity grows in whole chunks (8192 characters unless changed).
//
// The content itself is kept as UTF-8 in storage that grows geometrically,
// so appending stays as cheap as appending to a std::string. The published
// sizes are bookkeeping that follows the chunk rule exactly; an append that
// cannot reach the 2 GB limit leaves the counting of its characters to the
// next member that needs the sizes (the chunk rule gives the same capacity
// however the appends are grouped).
class clsJSONStringBuilder : public Object {
public:
    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    std::int32_t Length() const {
        settle();
        return static_cast<std::int32_t>(units_);
    }
    std::int32_t Capacity() const {
        settle();
        return capacityBytes_ / 2;
    }
    std::int32_t ChunkSize() const { return chunkBytes_ / 2; }
    // Raises Invalid procedure call (5) for a size of 0 or below, which would
    // make any growth impossible, and Overflow (6) when the size in bytes
    // leaves the 32-bit range.
    void ChunkSize(std::int32_t characters);

    std::string toString() const { return content_; }
    void TheString(const std::string& sThis);
    void Clear();
    void AppendNL(const std::string& sThis);
    void Append(std::string& sThis) { appendText(sThis); }
    void AppendByVal(const std::string& sThis) { appendText(sThis); }
    void Insert(std::int32_t iIndex, std::string& sThis) { insertText(iIndex, sThis); }
    void InsertByVal(std::int32_t iIndex, const std::string& sThis) { insertText(iIndex, sThis); }
    void Remove(std::int32_t iIndex, std::int32_t lLen);
    // 1-based position of the first occurrence at or after lStartIndex;
    // compare 0 is exact, any other value ignores the case of ASCII letters.
    std::int32_t Find(const std::string& sToFind, std::int32_t lStartIndex, std::int32_t compare) const;
    void HeapMinimize();

    // The content without a copy, for callers inside the library.
    const std::string& view() const noexcept { return content_; }

    void appendText(std::string_view text) {
        // Characters never outnumber bytes: while bytes (and one more chunk)
        // stay below 2 GB, no count can overflow and counting can wait.
        if ((static_cast<std::int64_t>(content_.size() + text.size())) * 2 + chunkBytes_ <= kMaxBytes) {
            content_.append(text.data(), text.size());
            return;
        }
        appendCounted(text);
    }

private:
    static constexpr std::int64_t kMaxBytes = 0x7FFFFFFF;

    // Counts the characters appended since the last count and applies the
    // growth they need.
    void settle() const;
    void appendCounted(std::string_view text);
    // Raises the published capacity by the fewest whole chunks that reach
    // `neededBytes`; raises Overflow and changes nothing past 2 GB.
    void growTo(std::int64_t neededBytes) const;
    void insertText(std::int32_t iIndex, std::string_view text);
    // Byte offset of a character index already checked against Length.
    std::size_t offsetOf(std::int64_t unitIndex) const;

    std::string content_;
    mutable std::size_t countedBytes_ = 0;  // the part of content_ counted in units_
    mutable std::int64_t units_ = 0;
    mutable std::int32_t capacityBytes_ = 0;
    std::int32_t chunkBytes_ = 16384;
};

}  // namespace zan_pos

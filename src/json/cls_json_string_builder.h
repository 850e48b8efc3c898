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
// so appending stays as cheap as appending to a std::string; the published
// capacity is bookkeeping that follows the chunk rule exactly.
class clsJSONStringBuilder : public Object {
public:
    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    std::int32_t Length() const { return static_cast<std::int32_t>(units_); }
    std::int32_t Capacity() const { return capacityBytes_ / 2; }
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
        const std::int64_t units = static_cast<std::int64_t>(json::utf16Length(text));
        const std::int64_t neededBytes = (units_ + units) * 2;
        if (neededBytes > capacityBytes_) growTo(neededBytes);
        content_.append(text.data(), text.size());
        units_ += units;
    }

private:
    static std::size_t utf16Units(std::string_view text) noexcept;
    // Raises the published capacity by the fewest whole chunks that reach
    // `neededBytes`; raises Overflow and changes nothing past 2 GB.
    void growTo(std::int64_t neededBytes);
    void insertText(std::int32_t iIndex, std::string_view text);
    // Byte offset of a character index already checked against Length.
    std::size_t offsetOf(std::int64_t unitIndex) const;

    std::string content_;
    std::int64_t units_ = 0;
    std::int32_t capacityBytes_ = 0;
    std::int32_t chunkBytes_ = 16384;
};

}  // namespace zan_pos

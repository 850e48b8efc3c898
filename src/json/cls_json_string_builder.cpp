/*
 * Implements the UTF-16-sized text buffer over UTF-8 storage. appendText skips character counting
 * while the text stays far from 2 GB. settle then catches units_ up with content_ from
 * countedBytes_ and lets growTo raise capacityBytes_ by whole chunks, so every member that reports
 * or checks sizes calls settle first. Insert, Remove and Find turn UTF-16 indexes into byte
 * offsets, and they skip that conversion when every byte is ASCII. A Find that ignores case uses a
 * memchr-driven search for ASCII text and needle, and a code-point folding search otherwise.
 */
#include "json/cls_json_string_builder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "frame/automation_error.h"
#include "frame/class_builder.h"
#include "frame/registry.h"
#include "json/utf16_text.h"
#include "platform/text/case_folding.h"

namespace zan_pos {

namespace {

// Only A-Z change; every other byte, including UTF-8 bytes from 0x80 up, comes back unchanged.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// One character of UTF-8 text folded for a comparison without regard to
// case. A byte that is no part of a valid character stands for itself, so
// that two different stray bytes never compare equal.
struct FoldedChar {
    std::uint32_t key;
    std::uint32_t byteCount;
};

FoldedChar foldedAt(const unsigned char* p, const unsigned char* end) {
    const json::DecodedChar c = json::decodeUtf8(p, end);
    // A lone invalid byte gets a key above the last code point, 0x110000 plus the byte, e.g. 0xFF
    // gives 0x1100FF.
    if (c.codePoint == json::kReplacementChar && c.byteCount == 1) return {0x110000u + p[0], 1};
    return {platform::foldCase(c.codePoint), c.byteCount};
}

// Byte offset of the first place at or after `from` where `needle` occurs
// without regard to case; npos when there is none.
std::size_t findFolded(std::string_view text, std::size_t from, std::string_view needle) {
    // The needle is folded into keys once. Find never passes an empty needle, which matters
    // because keys[0] is read below.
    std::vector<std::uint32_t> keys;
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    for (const auto* end = n + needle.size(); n < end;) {
        const FoldedChar c = foldedAt(n, end);
        keys.push_back(c.key);
        n += c.byteCount;
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    // Every character start is tried in turn, and the loop advances by whole characters so that a
    // match never begins mid-character.
    for (const auto* start = begin + from; start < end;) {
        const FoldedChar first = foldedAt(start, end);
        if (first.key == keys[0]) {
            const auto* p = start + first.byteCount;
            std::size_t k = 1;
            // If the text ends before all keys match, k stays below keys.size() and the candidate
            // fails.
            for (; k < keys.size() && p < end; ++k) {
                const FoldedChar c = foldedAt(p, end);
                if (c.key != keys[k]) break;
                p += c.byteCount;
            }
            if (k == keys.size()) return static_cast<std::size_t>(start - begin);
        }
        start += first.byteCount;
    }
    return std::string_view::npos;
}

// findFolded for ASCII text and needle, where only A-Z have other cases:
// candidates for the first character found with memchr (for a letter, the
// nearer of its two cases), each then compared in full.
std::size_t findFoldedAscii(std::string_view text, std::size_t from, std::string_view needle) {
    // The remaining length is clamped at zero, so a from past the end rules out any non-empty
    // needle. This check also keeps last from pointing before the text.
    if (needle.size() > text.size() - std::min(from, text.size())) return std::string_view::npos;
    const char lower = foldAscii(needle[0]);
    // For a non-letter, upper equals lower and only one byte is searched; a needle starting with
    // '{' seeks only '{'.
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
    const char* const end = text.data() + text.size();
    const char* const last = end - needle.size();  // the last place a match can start
    // The first place at or after p where c stands, or end.
    auto seek = [end](const char* p, char c) {
        const void* hit = p < end ? std::memchr(p, c, static_cast<std::size_t>(end - p)) : nullptr;
        return hit ? static_cast<const char*>(hit) : end;
    };
    // Two cursors, one per case of the first character, each at its next occurrence.
    const char* nextLower = seek(text.data() + from, lower);
    const char* nextUpper = lower == upper ? end : seek(text.data() + from, upper);
    while (true) {
        // The nearer of the two occurrences is the next candidate: in "aXbx" seeking "x", the 'X'
        // at 1 comes before the 'x' at 3.
        const char* candidate = std::min(nextLower, nextUpper);
        if (candidate > last) return std::string_view::npos;
        // Byte 0 already matches because of how it was found. The rest compare with A-Z folded,
        // and candidate <= last keeps the comparison inside the text.
        if (std::equal(needle.begin() + 1, needle.end(), candidate + 1,
                       [](char a, char b) { return foldAscii(a) == foldAscii(b); }))
            return static_cast<std::size_t>(candidate - text.data());
        // Only the cursor that gave the failed candidate moves on, so each occurrence of either
        // case is tried once.
        if (candidate == nextLower)
            nextLower = seek(candidate + 1, lower);
        else
            nextUpper = seek(candidate + 1, upper);
    }
}

}  // namespace

const ClassInfo& clsJSONStringBuilder::describe() {
    using B = clsJSONStringBuilder;
    // The casts pick the getter and setter overloads of ChunkSize. Find's start defaults to 1 and
    // compare to 1, which ignores case.
    static const ClassInfo info =
        ClassBuilder<B>("clsJSONStringBuilder", ids::kJSONStringBuilder)
            .get("Length", &B::Length)
            .get("Capacity", &B::Capacity)
            .get("ChunkSize", static_cast<std::int32_t (B::*)() const>(&B::ChunkSize))
            .put("ChunkSize", static_cast<void (B::*)(std::int32_t)>(&B::ChunkSize), "iChunkSize")
            .get("toString", &B::toString)
            .put("TheString", &B::TheString, "sThis")
            .method("Clear", &B::Clear)
            .method("AppendNL", &B::AppendNL, {"sThis"})
            .method("Append", &B::Append, {"sThis"})
            .method("AppendByVal", &B::AppendByVal, {"sThis"})
            .method("Insert", &B::Insert, {"iIndex", "sThis"})
            .method("InsertByVal", &B::InsertByVal, {"iIndex", "sThis"})
            .method("Remove", &B::Remove, {"iIndex", "lLen"})
            .method("Find", &B::Find, {"sToFind", optional("lStartIndex", 1), optional("compare", 1)})
            .method("HeapMinimize", &B::HeapMinimize)
            .build();
    return info;
}

void clsJSONStringBuilder::settle() const {
    if (countedBytes_ == content_.size()) return;
    // Only the bytes after countedBytes_ are counted, so each append is counted once however many
    // calls settle later.
    units_ += static_cast<std::int64_t>(json::utf16Length(content_.data() + countedBytes_, content_.size() - countedBytes_));
    countedBytes_ = content_.size();
    // With the default 16384-byte chunk, 10000 characters need 20000 bytes, and a capacity of 0
    // becomes 2 chunks, 32768 bytes or 16384 characters.
    if (units_ * 2 > capacityBytes_) growTo(units_ * 2);
}

// Used once the text nears 2 GB. It settles first so that growTo sees the true count, and it grows
// before appending so that an Overflow leaves content_ unchanged.
void clsJSONStringBuilder::appendCounted(std::string_view text) {
    settle();
    const std::int64_t units = static_cast<std::int64_t>(json::utf16Length(text));
    const std::int64_t neededBytes = (units_ + units) * 2;
    if (neededBytes > capacityBytes_) growTo(neededBytes);
    content_.append(text.data(), text.size());
    units_ += units;
    countedBytes_ = content_.size();
}

void clsJSONStringBuilder::ChunkSize(std::int32_t characters) {
    settle();  // growth so far follows the old chunk size
    if (characters <= 0) err::raise(err::kInvalidProcedureCall, "ChunkSize must be at least 1 character");
    if (static_cast<std::int64_t>(characters) * 2 > kMaxBytes) err::raise(err::kOverflow, "ChunkSize");
    // Cannot overflow, because characters * 2 was checked against kMaxBytes above.
    chunkBytes_ = characters * 2;
}

void clsJSONStringBuilder::growTo(std::int64_t neededBytes) const {
    const std::int64_t shortfall = neededBytes - capacityBytes_;
    // The shortfall is rounded up to whole chunks. For a capacity of 16384 bytes and a need of
    // 20000, the shortfall of 3616 gives one chunk, and the capacity becomes 32768.
    const std::int64_t chunks = (shortfall + chunkBytes_ - 1) / chunkBytes_;
    const std::int64_t capacity = capacityBytes_ + chunks * chunkBytes_;
    // Both the need and the rounded capacity are checked before capacityBytes_ changes, so an
    // Overflow leaves it as it was.
    if (neededBytes > kMaxBytes || capacity > kMaxBytes) err::raise(err::kOverflow, "string builder beyond 2 GB");
    capacityBytes_ = static_cast<std::int32_t>(capacity);
}

void clsJSONStringBuilder::TheString(const std::string& sThis) {
    // Setting empty text clears the buffer, which also drops the capacity to zero.
    if (sThis.empty()) {
        Clear();
        return;
    }
    // The old content is settled first, and the new text grows the capacity only if it needs more,
    // so capacity never shrinks here.
    settle();
    const std::int64_t units = static_cast<std::int64_t>(json::utf16Length(sThis));
    if (units * 2 > capacityBytes_) growTo(units * 2);
    // countedBytes_ moves to the new size, so the next settle counts nothing of the replaced text.
    content_ = sThis;
    units_ = units;
    countedBytes_ = content_.size();
}

void clsJSONStringBuilder::Clear() {
    // Swapping with an empty temporary hands content_'s allocation to the temporary, which frees
    // it, instead of only emptying the text.
    std::string().swap(content_);
    units_ = 0;
    countedBytes_ = 0;
    capacityBytes_ = 0;
}

void clsJSONStringBuilder::AppendNL(const std::string& sThis) {
    // One growth check for the text and its line end together, so that a
    // failure leaves nothing half appended.
    appendText(sThis + "\r\n");
}

std::size_t clsJSONStringBuilder::offsetOf(std::int64_t unitIndex) const {
    settle();
    // When units equal bytes every character is one byte, so the unit index is the byte offset.
    if (units_ == static_cast<std::int64_t>(content_.size())) return static_cast<std::size_t>(unitIndex);  // ASCII
    const std::size_t offset = json::byteOffsetOfUnit(content_, static_cast<std::size_t>(unitIndex));
    // For example, index 1 in a text that starts with a character above U+FFFF, which takes two
    // units.
    if (offset == std::string::npos)
        err::raise(err::kInvalidProcedureCall, "the index falls between the two halves of a surrogate pair");
    return offset;
}

void clsJSONStringBuilder::insertText(std::int32_t iIndex, std::string_view text) {
    settle();
    // iIndex is 0-based and may equal Length, which appends at the end.
    if (iIndex < 0 || iIndex > units_) err::raise(err::kSubscriptOutOfRange, "Insert");
    const std::size_t offset = offsetOf(iIndex);
    const std::int64_t units = static_cast<std::int64_t>(json::utf16Length(text));
    const std::int64_t neededBytes = (units_ + units) * 2;
    // The capacity grows before the insert, so an Overflow leaves the content unchanged.
    if (neededBytes > capacityBytes_) growTo(neededBytes);
    content_.insert(offset, text);
    units_ += units;
    countedBytes_ = content_.size();
}

void clsJSONStringBuilder::Remove(std::int32_t iIndex, std::int32_t lLen) {
    settle();
    // The 0-based range [iIndex, iIndex + lLen) is summed in 64 bits. With Length 5, Remove(3, 2)
    // is allowed but Remove(4, 2) is not.
    if (iIndex < 0 || lLen < 0 || static_cast<std::int64_t>(iIndex) + lLen > units_)
        err::raise(err::kSubscriptOutOfRange, "Remove");
    const std::size_t from = offsetOf(iIndex);
    // Both ends are converted before anything is erased, so either end inside a surrogate pair
    // raises with the content intact.
    const std::size_t to = offsetOf(static_cast<std::int64_t>(iIndex) + lLen);
    content_.erase(from, to - from);
    units_ -= lLen;
    countedBytes_ = content_.size();
}

std::int32_t clsJSONStringBuilder::Find(const std::string& sToFind, std::int32_t lStartIndex,
                                        std::int32_t compare) const {
    settle();
    // lStartIndex is 1-based, and 0 or below starts at the first character.
    const std::int64_t start = std::max<std::int64_t>(lStartIndex, 1);
    // An empty buffer, or a start past Length, gives 0 for not found.
    if (content_.empty() || start > units_) return 0;
    // An empty needle is found at the start position itself.
    if (sToFind.empty()) return static_cast<std::int32_t>(start);

    // Text of ASCII only: a byte is a unit, and offsets need no counting.
    const bool asciiText = units_ == static_cast<std::int64_t>(content_.size());

    // A start inside a surrogate pair begins at the next whole character.
    std::size_t from = asciiText ? static_cast<std::size_t>(start - 1)
                                 : json::byteOffsetOfUnit(content_, static_cast<std::size_t>(start - 1));
    // If start - 1 falls on the second half of a pair, unit start is the next whole character.
    // npos again means there is no place to search from.
    if (from == std::string::npos) from = json::byteOffsetOfUnit(content_, static_cast<std::size_t>(start));
    if (from == std::string::npos) return 0;

    std::size_t found;
    // compare 0 is a plain byte search, so case must match exactly.
    if (compare == 0)
        found = content_.find(sToFind, from);
    else if (asciiText && isAscii(sToFind))
        found = findFoldedAscii(content_, from, sToFind);
    else
        found = findFolded(content_, from, sToFind);
    if (found == std::string::npos) return 0;
    // The byte offset becomes the count of UTF-16 units before it, plus 1 for the 1-based result.
    // A match at byte 3 after one 3-byte character gives 1 unit, so position 2.
    const std::size_t unitsBefore = asciiText ? found : json::utf16Length(content_.data(), found);
    return static_cast<std::int32_t>(unitsBefore + 1);
}

void clsJSONStringBuilder::HeapMinimize() {
    settle();
    const std::int64_t contentBytes = units_ * 2;
    const std::int64_t spare = capacityBytes_ - contentBytes;
    // At most one chunk of spare is kept. For a chunk of 16384, a capacity of 65536 and content of
    // 20000 bytes, the spare is 45536, (45536 - 16384 + 16383) / 16384 = 2 chunks go, and the
    // capacity becomes 32768.
    if (spare <= chunkBytes_) return;
    const std::int64_t chunks = (spare - chunkBytes_ + chunkBytes_ - 1) / chunkBytes_;
    capacityBytes_ = static_cast<std::int32_t>(capacityBytes_ - chunks * chunkBytes_);
    // shrink_to_fit only asks std::string to release its own spare storage, and the request may be
    // ignored.
    content_.shrink_to_fit();
}

ZAN_POS_REGISTER_CLASS(clsJSONStringBuilder)

}  // namespace zan_pos

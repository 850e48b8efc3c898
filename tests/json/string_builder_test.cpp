#include <gtest/gtest.h>

#include <string>

#include "frame/automation_error.h"
#include "frame/registry.h"
#include "json/cls_json_string_builder.h"
#include "json_test_support.h"

namespace zan_pos {
namespace {

using testing_json::failureOf;

std::shared_ptr<clsJSONStringBuilder> newBuilder(const std::string& content = "") {
    auto b = std::dynamic_pointer_cast<clsJSONStringBuilder>(createObject("ZAN_POS.clsJSONStringBuilder"));
    EXPECT_TRUE(b);
    if (!content.empty()) b->AppendByVal(content);
    return b;
}

TEST(StringBuilder, SizesGrowInWholeChunks) {
    auto b = newBuilder();
    EXPECT_EQ(b->getProperty("Length"), Variant(0));
    EXPECT_EQ(b->getProperty("Capacity"), Variant(0));
    EXPECT_EQ(b->getProperty("ChunkSize"), Variant(8192));
    EXPECT_EQ(b->getProperty("toString"), Variant(""));

    b->invoke("Append", {Variant("abc")});
    EXPECT_EQ(b->Length(), 3);
    EXPECT_EQ(b->Capacity(), 8192);

    auto big = newBuilder(std::string(8193, 'x'));
    EXPECT_EQ(big->Capacity(), 16384);

    // A smaller chunk applies to the next growth only; the capacity stays a
    // sum of the steps taken.
    b->setProperty("ChunkSize", Variant(10));
    b->AppendByVal(std::string(8190, 'y'));  // 8193 needed: one step of 10
    EXPECT_EQ(b->Capacity(), 8202);
    b->AppendNL("z");
    EXPECT_EQ(b->Length(), 8196);
    EXPECT_EQ(b->toString().substr(8192), "yz\r\n");
}

TEST(StringBuilder, LengthsAndIndexesCountUtf16Characters) {
    // U+4E2D is one character, U+1F600 two (a surrogate pair).
    auto b = newBuilder("a\xE4\xB8\xAD\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(b->Length(), 5);
    EXPECT_EQ(b->Find("b", 1, 0), 5);
    EXPECT_EQ(b->Find("\xE4\xB8\xAD", 1, 0), 2);
    b->InsertByVal(2, "x");
    EXPECT_EQ(b->toString(), "a\xE4\xB8\xADx\xF0\x9F\x98\x80" "b");
    b->Remove(3, 2);
    EXPECT_EQ(b->toString(), "a\xE4\xB8\xADxb");
    EXPECT_EQ(b->Length(), 4);
    // An index between the halves of a pair is refused, and nothing changes.
    auto pair = newBuilder("\xF0\x9F\x98\x80");
    EXPECT_EQ(failureOf([&] { pair->InsertByVal(1, "x"); }).number(), err::kInvalidProcedureCall);
    EXPECT_EQ(pair->toString(), "\xF0\x9F\x98\x80");
}

TEST(StringBuilder, InsertRemoveAndFindFollowThePublishedCases) {
    struct Insert {
        std::int32_t index;
        const char* result;
    };
    for (const Insert c : {Insert{0, "xabc"}, Insert{3, "abcx"}, Insert{1, "axbc"}}) {
        auto b = newBuilder("abc");
        std::vector<Variant> args{Variant(c.index), Variant("x")};
        b->invoke("Insert", args);
        EXPECT_EQ(b->toString(), c.result);
    }
    for (const std::int32_t bad : {4, -1}) {
        auto b = newBuilder("abc");
        EXPECT_EQ(failureOf([&] { b->InsertByVal(bad, "x"); }).number(), err::kSubscriptOutOfRange);
        EXPECT_EQ(b->toString(), "abc");
    }

    auto r = newBuilder("abcdef");
    r->Remove(1, 2);
    EXPECT_EQ(r->toString(), "adef");
    for (const auto& [index, length] : {std::pair{4, 3}, std::pair{-1, 1}, std::pair{0, -1}}) {
        auto b = newBuilder("abcdef");
        EXPECT_EQ(failureOf([&] { b->Remove(index, length); }).number(), err::kSubscriptOutOfRange);
        EXPECT_EQ(b->toString(), "abcdef");
        EXPECT_EQ(b->Length(), 6);
    }

    auto f = newBuilder("abc");
    EXPECT_EQ(f->invoke("Find", {Variant("c")}), Variant(3));
    EXPECT_EQ(f->invoke("Find", {Variant("C")}), Variant(3));
    EXPECT_EQ(f->invoke("Find", {Variant("C"), Variant(1), Variant(0)}), Variant(0));
    EXPECT_EQ(f->invoke("Find", {Variant("c ")}), Variant(0));  // the spare capacity is not content
    EXPECT_EQ(f->Find("a", 2, 1), 0);
    EXPECT_EQ(f->Find("b", -5, 1), 2);
}

// The case-insensitive Find folds every letter (simple case folding), and
// answers UTF-16 positions.
TEST(StringBuilder, CaseInsensitiveFindFoldsEveryLetter) {
    struct Case {
        const char* content;
        const char* find;
        std::int32_t start;
        std::int32_t insensitive;
        std::int32_t sensitive;
    };
    const Case cases[] = {
        {"\xC3\x89" "COLE", "\xC3\xA9" "cole", 1, 1, 0},                           // ÉCOLE / école
        {"x\xF0\x9F\x98\x80\xC3\x89" "COLE", "\xC3\xA9" "col", 1, 4, 0},       // after a surrogate pair
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", 1, 1, 0},  // ΟΔΟΣ / οδος
        {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", "\xD0\xB2\xD0\xB5\xD1\x82", 1, 4, 0},  // ПРИВЕТ / вет
        {"\xE2\x84\xAA" "elvin", "kELVIN", 1, 1, 0},                                 // KELVIN SIGN folds to k
        {"abc\xC3\x89" "t\xC3\xA9", "\xC3\xA9T\xC3\x89", 1, 4, 0},
        {"\xC3\xA9t\xC3\xA9 \xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 2, 5, 0},  // from a later start
        {"stra\xC3\x9F" "e", "STRASSE", 1, 0, 0},                                     // ß stays one letter
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE6\x96\x87", 1, 2, 2},                  // no case: found either way
        {"ABC", "\xC3\xA9", 1, 0, 0},
    };
    for (const auto& c : cases) {
        auto b = newBuilder(c.content);
        EXPECT_EQ(b->Find(c.find, c.start, 1), c.insensitive) << c.content << " / " << c.find;
        EXPECT_EQ(b->Find(c.find, c.start, 0), c.sensitive) << c.content << " / " << c.find;
    }
}

// ASCII text is searched by its own way: candidates for the first
// character in either case, each compared in full.
TEST(StringBuilder, CaseInsensitiveFindInAsciiText) {
    struct Case {
        const char* content;
        const char* find;
        std::int32_t start;
        std::int32_t found;
    };
    const Case cases[] = {
        {"xxaAaB", "AAB", 1, 4},         // overlapping candidates of both cases
        {"abAB", "ab", 2, 3},            // the lower-case one passed by the start
        {"{\"a\":1}{\"A\":2}", "{\"A\":2}", 1, 8},  // first character has no case
        {"needle", "NEEDLE", 1, 1},      // the whole text
        {"xyzEND", "end", 1, 4},         // at the very end
        {"xyzEN", "end", 1, 0},          // cut off by the end
        {"ab", "abc", 1, 0},             // longer than the text
        {"abcabc", "ABC", 5, 0},         // none after the start
        {"abcabc", "ABC", 4, 4},         // from the start itself
        {"a1b2", "1B2", 1, 2},
        {"[]{}@`", "@`", 1, 5},          // characters next to the letters do not fold
        {"[]{}@`", "`", 1, 6},
        {"ZZZ", "z", 3, 3},
    };
    for (const auto& c : cases) {
        auto b = newBuilder(c.content);
        EXPECT_EQ(b->Find(c.find, c.start, 1), c.found) << c.content << " / " << c.find << " from " << c.start;
    }
}

TEST(StringBuilder, TheStringClearAndHeapMinimize) {
    auto b = newBuilder();
    b->AppendByVal(std::string(32768, 'x'));
    EXPECT_EQ(b->Capacity(), 32768);
    b->setProperty("TheString", Variant("0123456789"));
    EXPECT_EQ(b->Capacity(), 32768);
    EXPECT_EQ(b->toString(), "0123456789");
    b->HeapMinimize();
    EXPECT_EQ(b->Capacity(), 8192);
    EXPECT_EQ(b->toString(), "0123456789");

    b->TheString("");
    EXPECT_EQ(b->Capacity(), 0);
    EXPECT_EQ(b->Length(), 0);
    b->AppendByVal("abc");
    b->Clear();
    EXPECT_EQ(b->Capacity(), 0);
    EXPECT_EQ(b->toString(), "");
}

TEST(StringBuilder, ChunkSizeIsRefusedOutsideItsRange) {
    auto b = newBuilder("abc");
    struct Case {
        std::int32_t size;
        std::int32_t number;
    };
    for (const Case c : {Case{0, err::kInvalidProcedureCall}, Case{-5, err::kInvalidProcedureCall},
                         Case{0x40000000, err::kOverflow}}) {
        const AutomationError e = failureOf([&] { b->setProperty("ChunkSize", Variant(c.size)); });
        EXPECT_EQ(e.number(), c.number) << c.size;
        EXPECT_EQ(b->ChunkSize(), 8192);
    }
    b->AppendByVal(std::string(8189, 'x'));  // exactly full
    b->ChunkSize(0x3FFFFFFF);
    EXPECT_EQ(b->ChunkSize(), 0x3FFFFFFF);
    // The next growth would pass 2 GB: Overflow, and the content stays.
    EXPECT_EQ(failureOf([&] { b->AppendByVal("yz"); }).number(), err::kOverflow);
    EXPECT_EQ(b->Length(), 8192);
    EXPECT_EQ(b->Capacity(), 8192);
}

}  // namespace
}  // namespace zan_pos

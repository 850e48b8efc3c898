/*
 * Unit checks for two helpers used on names from a server listing: reading a sequence number, and
 * testing that a name stays in its folder.
 */
#include <gtest/gtest.h>

#include "frame/automation_error.h"
#include "transfer/server_names.h"

namespace zan_pos {
namespace {

TEST(ServerNames, SequenceNumbersReadAsConvertingTheTextWould) {
    struct Case {
        const char* text;
        std::int32_t value;  // when no error
        std::int32_t error;  // 0: none
    };
    // The last case is a type mismatch, not an overflow, so the whole text is checked as a number
    // before its range is.
    const Case cases[] = {
        {"7", 7, 0},
        {" +12\t", 12, 0},
        {"-2147483648", -2147483648, 0},
        {"2147483647", 2147483647, 0},
        {"2147483648", 0, err::kOverflow},
        {"-99999999999", 0, err::kOverflow},
        {"", 0, err::kTypeMismatch},
        {"-", 0, err::kTypeMismatch},
        {"1 2", 0, err::kTypeMismatch},
        {"12x", 0, err::kTypeMismatch},
        {"99999999999x", 0, err::kTypeMismatch},  // not a number at all, however long its digits
    };
    for (const Case& c : cases) {
        if (c.error == 0) {
            EXPECT_EQ(toSequenceNumber(c.text), c.value) << c.text;
            continue;
        }
        try {
            toSequenceNumber(c.text);
            ADD_FAILURE() << c.text << " read as a number";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), c.error) << c.text;
        }
    }
}

TEST(ServerNames, OnlyANameThatStaysInItsFolderIsPlain) {
    for (const char* name : {"X.RWL-7", "file with spaces.txt", "\xE4\xB8\xAD.txt", "a.b.c"})
        EXPECT_TRUE(isPlainFileName(name)) << name;
    // Dots inside a name are allowed, but a double dot anywhere is not. Any control character,
    // including tab and DEL, is refused.
    for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b", "C:x", "a..b", "tab\there", "del\x7f"})
        EXPECT_FALSE(isPlainFileName(name)) << name;
}

}  // namespace
}  // namespace zan_pos

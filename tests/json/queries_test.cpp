/*
 * Tests the query methods of the JSON object: counts, item and child reads, and existence checks,
 * both called directly and called by name through invoke with Variant arguments. Each test loads a
 * text with loadJson, queries it and compares the text that comes back. Failures are caught with
 * failureOf and checked for their number, source prefix and description. Reading a missing name
 * adds that name to the object, so later counts, existence checks and writes all see it.
 */
#include <string>
#include <vector>

#include "json_test_support.h"

namespace zan_pos {
namespace {

using testing_json::failureOf;
using testing_json::loadJson;

// One header record whose ChiName holds non-ASCII UTF-8 bytes and whose Value is an empty string,
// plus a numeric total. Several tests below reuse it.
const char* kReceipt = "{'headerDetail':[{'EngName':'Shop','ChiName':'\xE5\xBA\x97','Value':''}],'total':12.5}";

TEST(JsonQueries, ReceiptSectionsReadAsText) {
    auto json = loadJson(kReceipt);
    EXPECT_EQ(json->invoke("mtdCount", {Variant("headerDetail")}), Variant(std::int16_t{1}));
    // With no parent name, the count covers the root's members: headerDetail and total give 2,
    // returned as a 16-bit integer.
    EXPECT_EQ(json->invoke("mtdCount"), Variant(std::int16_t{2}));
    // Child positions start at 1, so child 1 is the only record in headerDetail.
    EXPECT_EQ(json->invoke("mtdGetChild", {Variant(1), Variant("EngName"), Variant(true), Variant("headerDetail")}),
              Variant("Shop"));
    EXPECT_EQ(json->mtdGetChild(1, "ChiName", true, "headerDetail"), "\xE5\xBA\x97");
    EXPECT_EQ(json->mtdGetChild(1, "Value", true, "headerDetail"), "");
    EXPECT_EQ(json->invoke("mtdIsExist", {Variant("headerDetail")}), Variant("True"));
    // Names are matched case-sensitively, so HeaderDetail, which differs only in its first letter,
    // is not found.
    EXPECT_EQ(json->invoke("mtdIsExist", {Variant("HeaderDetail")}), Variant("False"));
    EXPECT_EQ(json->mtdGetItem("total"), "12.5");
}

TEST(JsonQueries, DefaultTextConversionOfEachKind) {
    auto json = loadJson("{'i':-7,'d':0.1,'big':1e20,'small':1.5e-7,'t':'x','yes':true,'no':false,'u':nul}");
    const std::pair<const char*, const char*> cases[] = {
        {"i", "-7"}, {"d", "0.1"}, {"big", "1E+20"}, {"small", "1.5E-07"},
        {"t", "x"},  {"yes", "True"}, {"no", "False"}, {"u", ""},
    };
    // Doubles use an uppercase exponent with at least two digits, so 1.5e-7 reads as 1.5E-07.
    // Booleans read as True and False, and the unfinished nul value reads as empty.
    for (const auto& [name, text] : cases) EXPECT_EQ(json->mtdGetItem(name), text) << name;
}

TEST(JsonQueries, ReadingAMissingNameCreatesIt) {
    auto json = loadJson("{'a':1}");
    EXPECT_EQ(json->mtdIsExist("b"), "False");
    EXPECT_EQ(json->mtdGetItem("b"), "");
    EXPECT_EQ(json->mtdIsExist("b"), "True");
    EXPECT_EQ(json->mtdCount(""), 2);
    // The member created by the read is written back with nothing after its colon.
    EXPECT_EQ(json->mtdToString(), "{\"a\":1,\"b\":}");

    // A count of a missing parent fails, and still leaves the member behind.
    const AutomationError e = failureOf([&] { json->mtdCount("c"); });
    EXPECT_EQ(e.source().rfind("Vox_B_JSON.JSON.mtdCount->", 0), 0u) << e.source();
    EXPECT_EQ(json->mtdIsExist("c"), "True");

    // Many created members: the object grows past its parsed size.
    for (int i = 0; i < 50; ++i) json->mtdGetItem("n" + std::to_string(i));
    // The parsed a, the created b and c, and 50 new names give 53.
    EXPECT_EQ(json->mtdCount(""), 53);
    EXPECT_EQ(json->mtdGetItem("a"), "1");
}

TEST(JsonQueries, FailuresCarryTheQueryInTheirSource) {
    struct Case {
        const char* document;
        std::function<void(clsJSON&)> call;
        const char* prefix;
        std::int32_t number;
    };
    // A default-constructed object has no document, so every query on it fails as
    // object-variable-not-set. Positions 0 and 2 fall outside the one-record list.
    const Case cases[] = {
        {nullptr, [](clsJSON& j) { j.mtdCount(""); }, "Vox_B_JSON.JSON.mtdCount->", err::kObjectVariableNotSet},
        {nullptr, [](clsJSON& j) { j.mtdGetItem("a"); }, "Vox_B_JSON.JSON.mtdGetItem->", err::kObjectVariableNotSet},
        {nullptr, [](clsJSON& j) { j.mtdIsExist("a"); }, "Vox_B_JSON.JSON.mtdIsExist->", err::kObjectVariableNotSet},
        {nullptr, [](clsJSON& j) { j.mtdGetChild(1, "a", false, ""); }, "Vox_B_JSON.JSON.mtdGetChild->",
         err::kObjectVariableNotSet},
        {kReceipt, [](clsJSON& j) { j.mtdGetChild(2, "EngName", true, "headerDetail"); },
         "Vox_B_JSON.JSON.mtdGetChild->", err::kSubscriptOutOfRange},
        {kReceipt, [](clsJSON& j) { j.mtdGetChild(0, "EngName", true, "headerDetail"); },
         "Vox_B_JSON.JSON.mtdGetChild->", err::kSubscriptOutOfRange},
        {kReceipt, [](clsJSON& j) { j.mtdGetChild(1, "EngName", true, "total"); }, "Vox_B_JSON.JSON.mtdGetChild->",
         err::kObjectRequired},
        {kReceipt, [](clsJSON& j) { j.mtdGetItem("headerDetail"); }, "Vox_B_JSON.JSON.mtdGetItem->",
         err::kTypeMismatch},
        {"{'n':null}", [](clsJSON& j) { j.mtdGetItem("n"); }, "Vox_B_JSON.JSON.mtdGetItem->", err::kInvalidUseOfNull},
        {"[1]", [](clsJSON& j) { j.mtdIsExist("a"); }, "Vox_B_JSON.JSON.mtdIsExist->", err::kMemberNotSupported},
        {"[1]", [](clsJSON& j) { j.mtdGetItem("a"); }, "Vox_B_JSON.JSON.mtdGetItem->", err::kInvalidProcedureCall},
        {"{'a':1}", [](clsJSON& j) { j.mtdCount("a"); }, "Vox_B_JSON.JSON.mtdCount->", err::kObjectRequired},
    };
    for (const auto& c : cases) {
        auto json = c.document ? loadJson(c.document) : std::make_shared<clsJSON>();
        const AutomationError e = failureOf([&] { c.call(*json); });
        EXPECT_EQ(e.number(), c.number) << c.prefix << " " << (c.document ? c.document : "(none)");
        EXPECT_EQ(e.source().rfind(c.prefix, 0), 0u) << e.source();
        EXPECT_FALSE(e.description().empty());
    }
}

TEST(JsonQueries, ArrayRootsAreAddressedByPosition) {
    auto json = loadJson("[{'Name':'A'},{'Name':'B'}]");
    EXPECT_EQ(json->mtdCount(""), 2);
    // Only two arguments are passed, so the remaining ones take their defaults. This reads Name
    // from the second element of the root array.
    EXPECT_EQ(json->invoke("mtdGetChild", {Variant(2), Variant("Name")}), Variant("B"));
}

TEST(JsonQueries, CountAbove32767Overflows) {
    std::string text = "[";
    // 32768 entries plus the final one make 32769 elements, more than the 16-bit count can hold.
    for (int i = 0; i < 32768; ++i) text += "1,";
    text += "1]";
    auto json = loadJson(text);
    const AutomationError e = failureOf([&] { json->mtdCount(""); });
    EXPECT_EQ(e.number(), err::kOverflow);
}

}  // namespace
}  // namespace zan_pos

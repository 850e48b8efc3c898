/*
 * Tests how clsJSON turns record sets into a text record list and back. RStoJSON writes each row
 * as an object of quoted text values inside a "Records" array, followed by a quoted "RecordCount",
 * with the whole wrapped in "( ... )". StringToJSON builds the same shape from "~" and "|"
 * delimited text. mtdJSONToRS turns a loaded document into an in-memory record set of nullable
 * text fields. The recordSet helper puts rows behind a RecordSetObject so they can be passed as
 * automation objects, and loadJson reads the written text back to check that the escaping
 * round-trips.
 */
#include <string>
#include <vector>

#include "json/json_messages.h"
#include "json_test_support.h"
#include "platform/db/record_set.h"

namespace zan_pos {
namespace {

using platform::FieldDefinition;
using platform::MemoryRecordSet;
using testing_json::failureOf;
using testing_json::loadJson;

// Both fields share one definition apart from their name, so each row gives its values in the
// order Name, Unit.
std::shared_ptr<platform::RecordSetObject> recordSet(std::vector<std::vector<Variant>> rows) {
    std::vector<FieldDefinition> fields{{"Name", 8, 0, 32}, {"Unit", 8, 0, 32}};
    return std::make_shared<platform::RecordSetObject>(
        std::make_shared<MemoryRecordSet>(std::move(fields), std::move(rows)));
}

TEST(RecordList, RecordSetIsWrittenByteForByte) {
    // The second row's Unit is a 32-bit integer, yet the expected text has it as "7": every value,
    // and the record count too, is written as a quoted string.
    auto rs = recordSet({{Variant("Chan"), Variant("12A")}, {Variant("Lee"), Variant(std::int32_t{7})}});
    auto json = std::make_shared<clsJSON>();
    std::vector<Variant> args{Variant(std::static_pointer_cast<Object>(rs))};
    // Calling by name goes through automation dispatch, with the record set carried as an object
    // Variant.
    const Variant text = json->invoke("RStoJSON", args);
    EXPECT_EQ(text, Variant("( {\"Records\": [\r\n{\"Name\":\"Chan\",\"Unit\":\"12A\"},\r\n"
                            "{\"Name\":\"Lee\",\"Unit\":\"7\"}\r\n], \"RecordCount\":\"2\" } )"));
    // Read forward to its end.
    EXPECT_TRUE(rs->recordSet().eof());
    // Writing does not rewind the record set, so a second call from the end finds no rows and
    // gives "null", just as an empty record set does; the round-trip test below calls moveFirst
    // first for this reason.
    EXPECT_EQ(json->RStoJSON(rs->recordSet()), "null");
}

TEST(RecordList, ValuesAreEscapedForTheParserToReadBack) {
    auto rs = recordSet({{Variant("a\"b 'c' {d} \xE4\xB8\xAD/\\"), Variant::null()},
                         {Variant(1.5), Variant(true)}});
    auto json = std::make_shared<clsJSON>();
    const std::string text = json->RStoJSON(rs->recordSet());
    EXPECT_NE(text.find("{\"Name\":\"a\\\"b \\'c\\' \\u007Bd\\u007D \\u4E2D/\\\\\",\"Unit\":\"\"}"), std::string::npos)
        << text;
    // A double is written as "1.5" and true as the text "True", with a capital letter.
    EXPECT_NE(text.find("{\"Name\":\"1.5\",\"Unit\":\"True\"}"), std::string::npos) << text;

    auto back = loadJson(text);
    // The record index passed to mtdGetChild starts at 1, so this reads the first record.
    EXPECT_EQ(back->mtdGetChild(1, "Name", true, "Records"), "a\"b 'c' {d} \xE4\xB8\xAD/\\");
    // The null written as empty text comes back as empty text, so null and "" cannot be told apart
    // after a round trip.
    EXPECT_EQ(back->mtdGetChild(1, "Unit", true, "Records"), "");
    EXPECT_EQ(back->mtdCount("Records"), 2);
    EXPECT_EQ(back->mtdGetItem("RecordCount"), "2");
}

TEST(RecordList, EmptyClosedOrWrongRecordSets) {
    auto json = std::make_shared<clsJSON>();
    EXPECT_EQ(json->RStoJSON(recordSet({})->recordSet()), "null");
    // A default-constructed MemoryRecordSet is not open, and it still gives "null" rather than a
    // failure.
    MemoryRecordSet closed;
    EXPECT_EQ(json->RStoJSON(closed), "null");
    // Not a record set at all: the failure is absorbed into empty text.
    Variant notARecordSet("text");
    EXPECT_EQ(json->RStoJSON(notARecordSet), "");
    Variant otherObject(std::static_pointer_cast<Object>(std::make_shared<clsJSON>()));
    EXPECT_EQ(json->RStoJSON(otherObject), "");
}

TEST(RecordList, DelimitedTextBecomesARecordList) {
    auto json = std::make_shared<clsJSON>();
    // "|" separates records and "~" separates a name from its value, so "a~1|b~2" gives two
    // one-member records.
    std::vector<Variant> args{Variant("a~1|b~2")};
    EXPECT_EQ(json->invoke("StringToJSON", args),
              Variant("( {\"Records\": [\r\n{\"a\":\"1\"},\r\n{\"b\":\"2\"}\r\n], \"RecordCount\":\"2\" } )"));
    std::string empty;
    EXPECT_EQ(json->StringToJSON(empty), "null");
    // Further pieces in one record add members to the same object, escaped as RStoJSON escapes
    // them.
    std::string pair = "x~it's~y~{z}";
    EXPECT_EQ(json->StringToJSON(pair),
              "( {\"Records\": [\r\n{\"x\":\"it\\'s\",\"y\":\"\\u007Bz\\u007D\"}\r\n], \"RecordCount\":\"1\" } )");
    // An odd number of pieces leaves a name without a value, and that is raised as Subscript out
    // of range.
    std::string odd = "a~1~b";
    EXPECT_EQ(failureOf([&] { json->StringToJSON(odd); }).number(), err::kSubscriptOutOfRange);
}

TEST(RecordList, DocumentBecomesARecordSet) {
    auto json = loadJson("[{'Name':'A','Unit':1},{'Unit':2.5,'Name':null},{'Name':'C'}]");
    const Variant result = json->invoke("mtdJSONToRS");
    auto* wrapper = dynamic_cast<platform::RecordSetObject*>(result.toObject().get());
    ASSERT_NE(wrapper, nullptr);
    auto& rs = dynamic_cast<MemoryRecordSet&>(wrapper->recordSet());
    // The fields follow the first record's member order; the second record's reversed order does
    // not change them.
    ASSERT_EQ(rs.fieldCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Every field is text of defined size 0 and nullable, whatever JSON type its values had.
        EXPECT_EQ(rs.field(i).adoType, platform::ado::kTypeBSTR);
        EXPECT_EQ(rs.field(i).definedSize, 0);
        EXPECT_EQ(rs.field(i).attributes, platform::ado::kFieldIsNullable);
    }
    EXPECT_EQ(rs.fieldName(0), "Name");
    EXPECT_EQ(rs.recordCount(), 3u);
    EXPECT_EQ(wrapper->invoke("Value", {Variant("Unit")}), Variant("1"));
    wrapper->MoveNext();
    // A JSON null stays null in the record set, unlike the empty text that RStoJSON writes for it.
    EXPECT_EQ(wrapper->Value(Variant("Name")), Variant::null());
    EXPECT_EQ(wrapper->Value(Variant("Unit")), Variant("2.5"));
    wrapper->MoveNext();
    // A numeric argument addresses the field by position, so index 1 is Unit.
    EXPECT_EQ(wrapper->Value(Variant(1)), Variant(""));  // a missing member reads as empty text

    // The record set writes back as a record list.
    rs.moveFirst();
    // After rewinding, all three records are written, so the third can be read back.
    auto list = loadJson(json->RStoJSON(rs));
    EXPECT_EQ(list->mtdGetChild(3, "Name", true, "Records"), "C");
}

TEST(RecordList, EmptyDocumentGivesTheNullField) {
    for (const char* text : {"{}", "[]"}) {
        auto json = loadJson(text);
        auto rs = json->jsonToRecordSet();
        auto& memory = dynamic_cast<MemoryRecordSet&>(*rs);
        ASSERT_EQ(memory.fieldCount(), 1u);
        EXPECT_EQ(memory.field(0).name, json::messages::kEmptyDocumentField);
        EXPECT_EQ(memory.field(0).adoType, platform::ado::kTypeVariant);
        EXPECT_EQ(memory.field(0).attributes, platform::ado::kFieldIsNullable);
        // The single field sits in an open record set that is already at its end, meaning zero
        // rows.
        EXPECT_TRUE(memory.isOpen());
        EXPECT_TRUE(memory.eof());
    }
    // Records that are not objects, or no document: the failure says where.
    for (const char* text : {"[1,2]", "{'a':[{'x':[1]}]}"}) {
        auto json = loadJson(text);
        const AutomationError e = failureOf([&] { json->mtdJSONToRS(); });
        // A rfind from position 0 is a prefix test: the error source must begin with the method's
        // name.
        EXPECT_EQ(e.source().rfind("mtdJSONToRS->", 0), 0u) << text << " " << e.source();
    }
    auto none = std::make_shared<clsJSON>();
    // A clsJSON with nothing loaded fails in the same way.
    EXPECT_EQ(failureOf([&] { none->mtdJSONToRS(); }).source().rfind("mtdJSONToRS->", 0), 0u);
}

}  // namespace
}  // namespace zan_pos

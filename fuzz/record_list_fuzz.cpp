// Feeds database values: records separated by "|", names and values by "~"
// (the delimited text a look-up may hand over). The text becomes a record
// list twice, directly and through a record set holding the same values
// (fields named after the first record), and each list is loaded back as a
// document. Beyond "no crash": the list loads with its records, its count
// and, for UTF-8 values, the very values it was made from.

#include <string>
#include <vector>

#include "frame/automation_error.h"
#include "fuzz_support.h"
#include "json/cls_json.h"
#include "json/record_list.h"
#include "platform/db/record_set.h"

using namespace zan_pos;

namespace {

using Record = std::vector<std::pair<std::string, std::string>>;

// Field names are written as they are (they come from the database's own
// column names) and the reader drops blanks from names and takes quotes as
// quotes: the fuzzer checks the names a column may be called.
bool plainName(std::string_view name) {
    for (unsigned char c : name)
        if (c <= 0x20 || c == '"' || c == '\'' || c == '\\' || c >= 0x7F) return false;
    return true;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

// The record list `list` loaded back: its records and count as written.
void requireLoadsBack(const std::string& list, const std::vector<Record>& records, bool compareValues) {
    clsJSON json;
    std::string text = list;
    Variant code, message, source;
    json.mtdStringToJSON(text, code, message, source);
    fuzz::require(json.document() != nullptr, "a record list loads");
    const json::Node& root = json.document()->root();
    fuzz::require(root.kind == json::Kind::Object, "a record list is an object");
    const json::Member* list_ = json::Document::findMember(root, "Records");
    const json::Member* count = json::Document::findMember(root, "RecordCount");
    fuzz::require(list_ && list_->value.kind == json::Kind::Array && count && count->value.kind == json::Kind::Text,
                  "a record list has its records and count");
    fuzz::require(count->value.textView() == std::to_string(records.size()), "the count is the number of records");
    const json::Node& array = list_->value;
    fuzz::require(array.array->size == records.size(), "every record is listed");
    if (!compareValues) return;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const json::Node& record = array.array->items[r];
        fuzz::require(record.kind == json::Kind::Object, "a record is an object");
        fuzz::require(record.object->size == records[r].size(), "a record has its fields");
        for (std::size_t f = 0; f < records[r].size(); ++f) {
            const json::Member& field = record.object->items[f];
            fuzz::require(field.nameView() == records[r][f].first, "a field keeps its name");
            fuzz::require(field.value.kind == json::Kind::Text && field.value.textView() == records[r][f].second,
                          "a field keeps its value");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    if (text.empty()) return 0;

    std::vector<Record> records;
    bool namesPlain = true, valuesUtf8 = true, paired = true;
    for (std::string_view piece : split(text, '|')) {
        Record record;
        const std::vector<std::string_view> parts = piece.empty() ? std::vector<std::string_view>{} : split(piece, '~');
        paired = paired && parts.size() % 2 == 0;
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
            namesPlain = namesPlain && plainName(parts[i]);
            valuesUtf8 = valuesUtf8 && fuzz::isUtf8(parts[i + 1]);
            record.emplace_back(parts[i], parts[i + 1]);
        }
        records.push_back(std::move(record));
    }

    std::string direct;
    try {
        direct = json::delimitedToRecordList(text);
        fuzz::require(paired, "a name without its value fails");
    } catch (const AutomationError& e) {
        fuzz::require(!paired && e.number() == err::kSubscriptOutOfRange, "a name without its value fails");
        return 0;
    }
    // A record naming a field twice ends its object when read back (the
    // parser keeps the first value and stops there), as any JSON object
    // with a repeated name does: only lists without one must load whole.
    bool unique = true;
    for (const Record& r : records)
        for (std::size_t i = 0; i < r.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) unique = unique && r[i].first != r[j].first;
    if (!namesPlain || !unique) return 0;
    requireLoadsBack(direct, records, valuesUtf8);

    // The same values in a record set: the first record's names as fields,
    // each record's values by position, missing ones null.
    std::vector<platform::FieldDefinition> fields;
    for (const auto& [name, value] : records.front()) fields.push_back({name});
    if (fields.empty()) return 0;
    std::vector<std::vector<Variant>> rows;
    std::vector<Record> expected;
    for (const Record& r : records) {
        std::vector<Variant> row;
        Record shown;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const bool present = f < r.size();
            row.push_back(present ? Variant(r[f].second) : Variant::null());
            shown.emplace_back(fields[f].name, present ? r[f].second : std::string());
        }
        rows.push_back(std::move(row));
        expected.push_back(std::move(shown));
    }
    platform::MemoryRecordSet set(std::move(fields), std::move(rows));
    const std::string fromSet = json::recordSetToRecordList(set);
    fuzz::require(set.eof(), "the record set is read to its end");
    requireLoadsBack(fromSet, expected, valuesUtf8);
    return 0;
}

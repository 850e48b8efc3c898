/*
 * Builds the record list text in one pass. RecordListWriter writes an opening, then one
 * brace-wrapped set of quoted name/value pairs per record, then a closing followed by the record
 * count and an end piece. Calls must run beginRecord, any number of field calls and endRecord for
 * each record, then finish once. The two converters feed it either from a record set read forward
 * to its end or from a bar- and tilde-delimited string.
 */
#include "json/record_list.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "frame/automation_error.h"
#include "json/json_escape.h"
#include "json/json_messages.h"
#include "json/number_text.h"

namespace zan_pos::json {

RecordListWriter::RecordListWriter(std::size_t expectedSize) : out_(expectedSize) {
    out_.append(messages::kRecordListOpening);
}

void RecordListWriter::beginRecord() {
    // The separator goes before every record but the first, so none trails the last record.
    if (records_ > 0) out_.append(messages::kRecordSeparator);
    ++records_;
    out_.put('{');
    // Resetting here keeps the first field of each record from getting a leading comma.
    firstField_ = true;
}

void RecordListWriter::field(std::string_view name, std::string_view value) {
    // Five bytes cover the optional comma, the two quotes around the name, the colon and the
    // value's opening quote; the name is copied without escaping.
    char* o = out_.reserve(name.size() + 5);
    if (!firstField_) *o++ = ',';
    *o++ = '"';
    std::memcpy(o, name.data(), name.size());
    o += name.size();
    *o++ = '"';
    *o++ = ':';
    *o++ = '"';
    // Commits only what was written: for a 3-byte name, 7 bytes on a record's first field and 8
    // after it.
    out_.commit(name.size() + (firstField_ ? 4 : 5));
    firstField_ = false;
    appendUnicodeEscaped(out_, value);
    out_.put('"');
}

void RecordListWriter::endRecord() { out_.put('}'); }

std::string RecordListWriter::finish() {
    // With no records, the opening already written is dropped and the fixed no-records text is
    // returned instead.
    if (records_ == 0) return std::string(messages::kNoRecords);
    out_.append(messages::kRecordListClosing);
    char* o = out_.reserve(24);
    // to_chars writes the count in decimal; 24 bytes is more than any 64-bit count needs, and the
    // returned end pointer gives the length to commit.
    out_.commit(static_cast<std::size_t>(std::to_chars(o, o + 24, records_).ptr - o));
    out_.append(messages::kRecordListEnd);
    return out_.take();
}

std::string recordSetToRecordList(platform::RecordSet& rs) {
    // A closed set, or one positioned outside its records, yields the no-records text without
    // building anything.
    if (!rs.isOpen() || rs.eof() || rs.bof()) return std::string(messages::kNoRecords);
    // The names cannot change between records: read them once.
    std::vector<std::string> names(rs.fieldCount());
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = rs.fieldName(i);

    RecordListWriter writer(1 << 16);
    std::string scratch;
    while (!rs.eof() && !rs.bof()) {
        writer.beginRecord();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const Variant value = rs.fieldValue(i);
            switch (value.type()) {
                // A null value is written as an empty string, the same as an empty text.
                case VarType::Null: writer.field(names[i], {}); break;
                case VarType::String: writer.field(names[i], value.text()); break;
                default:
                    // Other types are converted into a buffer reused across fields; field escapes
                    // it into the output before the next conversion overwrites it.
                    scratch = value.toText();
                    writer.field(names[i], scratch);
                    break;
            }
        }
        writer.endRecord();
        rs.moveNext();
    }
    return writer.finish();
}

std::string delimitedToRecordList(std::string_view text) {
    if (text.empty()) return std::string(messages::kNoRecords);
    RecordListWriter writer(text.size() * 2 + 64);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        // A length of npos takes the rest of the text, so for "a~1|b~2" the pieces are "a~1" and
        // then "b~2".
        const std::string_view piece = text.substr(start, bar == std::string_view::npos ? bar : bar - start);

        parts.clear();
        // An empty piece, between two bars or after a trailing one, gives a record with no fields.
        if (!piece.empty()) {
            std::size_t from = 0;
            for (;;) {
                const std::size_t tilde = piece.find('~', from);
                parts.push_back(piece.substr(from, tilde == std::string_view::npos ? tilde : tilde - from));
                if (tilde == std::string_view::npos) break;
                from = tilde + 1;
            }
        }
        // An odd count means the last name lacks its value; "a~1~b" raises naming b.
        if (parts.size() % 2 != 0)
            err::raise(err::kSubscriptOutOfRange, "the name " + std::string(parts.back()) + " has no value");
        writer.beginRecord();
        for (std::size_t i = 0; i < parts.size(); i += 2) writer.field(parts[i], parts[i + 1]);
        writer.endRecord();

        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return writer.finish();
}

}  // namespace zan_pos::json

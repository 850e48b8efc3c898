/*
 * Keeps a record set as field definitions plus rows of variants, with a cursor current_ that is
 * valid only while it is below the row count. Readers go through requireCurrent, which checks that
 * the set is open and has a current row. Building goes appendField while closed, then open, then
 * addNew, setField and update for each record. RecordSetObject exposes any RecordSet to late-bound
 * callers, resolving fields by position or by case-insensitive name.
 */
#include "platform/db/record_set.h"

#include "frame/automation_error.h"
#include "frame/class_builder.h"
#include "frame/text.h"

namespace zan_pos::platform {

MemoryRecordSet::MemoryRecordSet(std::vector<FieldDefinition> fields, std::vector<std::vector<Variant>> rows)
    : fields_(std::move(fields)), rows_(std::move(rows)), open_(true) {
    // Each row is padded with nulls or cut to the field count, so any valid field index can be
    // read from any row.
    for (auto& row : rows_) row.resize(fields_.size(), Variant::null());
}

const FieldDefinition& MemoryRecordSet::field(std::size_t index) const {
    if (index >= fields_.size()) err::raise(err::kSubscriptOutOfRange, "field position");
    return fields_[index];
}

std::string MemoryRecordSet::fieldName(std::size_t index) const { return field(index).name; }

Variant MemoryRecordSet::fieldValue(std::size_t index) const {
    requireCurrent();
    // Called only for its range check, which raises before the row is indexed.
    field(index);
    return rows_[current_][index];
}

void MemoryRecordSet::moveNext() {
    requireCurrent();
    // Moving past the last row makes eof true, and a further moveNext then raises because there is
    // no current record.
    ++current_;
}

void MemoryRecordSet::moveFirst() {
    requireOpen("MoveFirst");
    // On an empty set this leaves current_ at 0, which is already EOF.
    current_ = 0;
}

void MemoryRecordSet::appendField(std::string name, std::int32_t adoType, std::int32_t definedSize,
                                  std::int32_t attributes) {
    // Fields can be added only while closed, and names must be unique regardless of case.
    if (open_) err::raise(err::kInvalidProcedureCall, "fields can only be appended to a closed record set");
    if (name.empty()) err::raise(err::kInvalidProcedureCall, "a field needs a name");
    for (const auto& f : fields_)
        if (equalsNoCase(f.name, name)) err::raise(err::kInvalidProcedureCall, "field " + name + " already exists");
    fields_.push_back(FieldDefinition{std::move(name), adoType, definedSize, attributes});
}

void MemoryRecordSet::open() {
    if (open_) err::raise(err::kInvalidProcedureCall, "the record set is already open");
    open_ = true;
    // Opening resets the cursor to the first row.
    current_ = 0;
}

void MemoryRecordSet::addNew() {
    requireOpen("AddNew");
    // The new row is sized to the current field count, all nulls, and becomes the current record.
    rows_.emplace_back(fields_.size(), Variant::null());
    current_ = rows_.size() - 1;
}

void MemoryRecordSet::setField(std::string_view name, Variant value) {
    requireCurrent();
    rows_[current_][indexOf(name)] = std::move(value);
}

// setField has already stored the values, so saving only checks that a current record exists.
void MemoryRecordSet::update() { requireCurrent(); }

std::size_t MemoryRecordSet::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (equalsNoCase(fields_[i].name, name)) return i;
    err::raise(err::kInvalidProcedureCall, "no field named " + std::string(name));
}

void MemoryRecordSet::requireOpen(std::string_view operation) const {
    if (!open_) err::raise(err::kInvalidProcedureCall, std::string(operation) + " needs an open record set");
}

void MemoryRecordSet::requireCurrent() const {
    requireOpen("reading a record");
    // The open check runs first, so a closed set reports that it is not open rather than that it
    // has no record.
    if (current_ >= rows_.size()) err::raise(err::kInvalidProcedureCall, "there is no current record");
}

const ClassInfo& RecordSetObject::describe() {
    using R = RecordSetObject;
    // The class description is built once, on first use. The getter is named EOF_ because EOF is a
    // standard C macro.
    static const ClassInfo info = ClassBuilder<R>("RecordSet", ids::ClassIds{"", ""})
                                      .get("EOF", &R::EOF_)
                                      .get("BOF", &R::BOF)
                                      .get("State", &R::State)
                                      .get("FieldCount", &R::FieldCount)
                                      .method("FieldName", &R::FieldName, {"lIndex"})
                                      .method("Value", &R::Value, {"vField"})
                                      .method("MoveNext", &R::MoveNext)
                                      .method("MoveFirst", &R::MoveFirst)
                                      .build();
    return info;
}

std::string RecordSetObject::FieldName(std::int32_t index) const {
    // A negative index is rejected here, before the cast would turn it into a huge unsigned value.
    if (index < 0) err::raise(err::kSubscriptOutOfRange, "field position");
    return recordSet_->fieldName(static_cast<std::size_t>(index));
}

Variant RecordSetObject::Value(const Variant& field) const {
    // A string argument is matched by name, ignoring case, with the first match winning. Any other
    // type is converted to a position.
    if (field.type() == VarType::String) {
        for (std::size_t i = 0; i < recordSet_->fieldCount(); ++i)
            if (equalsNoCase(recordSet_->fieldName(i), field.text())) return recordSet_->fieldValue(i);
        err::raise(err::kInvalidProcedureCall, "no field named " + field.text());
    }
    const std::int32_t index = field.toI4();
    if (index < 0) err::raise(err::kSubscriptOutOfRange, "field position");
    return recordSet_->fieldValue(static_cast<std::size_t>(index));
}

RecordSet& recordSetOf(const Variant& value) {
    const ObjectPtr object = value.toObject();
    // Any object that is not a RecordSetObject raises Type mismatch.
    const auto* wrapper = dynamic_cast<const RecordSetObject*>(object.get());
    if (!wrapper) err::raise(err::kTypeMismatch, "not a record set");
    return wrapper->recordSet();
}

}  // namespace zan_pos::platform

#pragma once

// The database record set as the component uses it: read forward from the
// current record (open state, end and beginning tests, fields by position),
// and built from scratch (fields appended, then records added and saved).
// Database backends implement RecordSet; MemoryRecordSet is the one that
// lives only in memory, as a record set made with no source or connection.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/object.h"
#include "frame/variant.h"

namespace zan_pos::platform {

// The field types and attributes the component names, with the numbers the
// database interface gives them.
namespace ado {
inline constexpr std::int32_t kTypeBSTR = 8;      // text
inline constexpr std::int32_t kTypeVariant = 12;  // any value
inline constexpr std::int32_t kFieldIsNullable = 32;
}  // namespace ado

struct FieldDefinition {
    std::string name;
    std::int32_t adoType = ado::kTypeVariant;
    std::int32_t definedSize = 0;
    std::int32_t attributes = 0;
};

class RecordSet {
public:
    virtual ~RecordSet() = default;

    virtual bool isOpen() const = 0;
    // Past the last record; before the first. An open record set with no
    // records is at both.
    virtual bool eof() const = 0;
    virtual bool bof() const = 0;
    virtual std::size_t fieldCount() const = 0;
    virtual std::string fieldName(std::size_t index) const = 0;
    // The current record's value; Variant::null() for a database null.
    virtual Variant fieldValue(std::size_t index) const = 0;
    virtual void moveNext() = 0;
    virtual void moveFirst() = 0;

    // Building: fields are appended while the record set is closed.
    virtual void appendField(std::string name, std::int32_t adoType, std::int32_t definedSize,
                             std::int32_t attributes) = 0;
    virtual void open() = 0;
    // Adds a record (every field null) and makes it the current one.
    virtual void addNew() = 0;
    // Field names are matched without regard to case.
    virtual void setField(std::string_view name, Variant value) = 0;
    // Saves the current record.
    virtual void update() = 0;
};

class MemoryRecordSet final : public RecordSet {
public:
    MemoryRecordSet() = default;
    // An open record set holding the given rows (a test or a backend's cache).
    MemoryRecordSet(std::vector<FieldDefinition> fields, std::vector<std::vector<Variant>> rows);

    bool isOpen() const override { return open_; }
    bool eof() const override { return !open_ || current_ >= rows_.size(); }
    bool bof() const override { return !open_ || rows_.empty(); }
    std::size_t fieldCount() const override { return fields_.size(); }
    std::string fieldName(std::size_t index) const override;
    Variant fieldValue(std::size_t index) const override;
    void moveNext() override;
    void moveFirst() override;

    void appendField(std::string name, std::int32_t adoType, std::int32_t definedSize,
                     std::int32_t attributes) override;
    void open() override;
    void addNew() override;
    void setField(std::string_view name, Variant value) override;
    void update() override;

    void close() { open_ = false; }
    std::size_t recordCount() const { return rows_.size(); }
    const FieldDefinition& field(std::size_t index) const;

private:
    std::size_t indexOf(std::string_view name) const;
    void requireOpen(std::string_view operation) const;
    void requireCurrent() const;

    std::vector<FieldDefinition> fields_;
    std::vector<std::vector<Variant>> rows_;
    std::size_t current_ = 0;
    bool open_ = false;
};

// A record set as it crosses the automation interface (inside a Variant).
class RecordSetObject final : public Object {
public:
    RecordSetObject() : recordSet_(std::make_shared<MemoryRecordSet>()) {}
    explicit RecordSetObject(std::shared_ptr<RecordSet> recordSet) : recordSet_(std::move(recordSet)) {}

    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    RecordSet& recordSet() const { return *recordSet_; }
    const std::shared_ptr<RecordSet>& shared() const { return recordSet_; }

    // The members a late-bound caller reads it by.
    bool EOF_() const { return recordSet_->eof(); }
    bool BOF() const { return recordSet_->bof(); }
    std::int32_t State() const { return recordSet_->isOpen() ? 1 : 0; }
    std::int32_t FieldCount() const { return static_cast<std::int32_t>(recordSet_->fieldCount()); }
    std::string FieldName(std::int32_t index) const;
    // By position (from 0) or by name.
    Variant Value(const Variant& field) const;
    void MoveNext() { recordSet_->moveNext(); }
    void MoveFirst() { recordSet_->moveFirst(); }

private:
    std::shared_ptr<RecordSet> recordSet_;
};

// The record set a Variant carries; raises Type mismatch (13) for anything else.
RecordSet& recordSetOf(const Variant& value);

}  // namespace zan_pos::platform

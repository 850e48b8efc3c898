#pragma once

// The record list: the fixed JSON shape in which database answers reach the
// host. Every value is written as quoted text escaped by toUnicode.

#include <cstddef>
#include <string>
#include <string_view>

#include "json/out_buffer.h"
#include "platform/db/record_set.h"

namespace zan_pos::json {

class RecordListWriter {
public:
    explicit RecordListWriter(std::size_t expectedSize = 4096);

    void beginRecord();
    // Name as it is, value escaped.
    void field(std::string_view name, std::string_view value);
    void endRecord();
    // Bytes written so far.
    std::size_t size() const noexcept { return out_.size(); }
    // The whole text; "null" when no record was written.
    std::string finish();

private:
    OutBuffer out_;
    std::size_t records_ = 0;
    bool firstField_ = true;
};

// Reads the record set forward from its current record to its end. May
// raise; the caller decides whether to absorb.
std::string recordSetToRecordList(platform::RecordSet& rs);

// Records separated by "|", names and values by "~". Raises Subscript out of
// range (9) for a name without its value.
std::string delimitedToRecordList(std::string_view text);

}  // namespace zan_pos::json

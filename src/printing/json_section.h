#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/object.h"

namespace zan_pos {

// One receipt section loaded into its own clsJSON, created by ProgID and
// called by member name like any other caller would. Query failures raise.
class JsonSection {
public:
    explicit JsonSection(std::string_view text);

    bool has(std::string_view member);
    std::int16_t count(std::string_view member);
    // Member `name` of record `record` (from 1) of the array `member`, as text.
    std::string field(std::int16_t record, std::string_view name, std::string_view member);

private:
    ObjectPtr json_;
};

}  // namespace zan_pos

#pragma once

// The nlohmann/json peer of RStoJSON: the same reads of the record set, each
// record an ordered JSON object of text values dumped in place, joined the
// same way. Shared by every benchmark that measures record lists.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/db/record_set.h"

namespace zan_pos::bench {

inline std::string nlohmannRecordList(platform::RecordSet& rs) {
    std::vector<std::string> names(rs.fieldCount());
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = rs.fieldName(i);
    std::string out = "( {\"Records\": [\r\n";
    std::size_t count = 0;
    while (!rs.eof()) {
        nlohmann::ordered_json record = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const Variant v = rs.fieldValue(i);
            record[names[i]] = v.isNull() ? std::string() : v.toText();
        }
        if (count++) out += ",\r\n";
        out += record.dump();
        rs.moveNext();
    }
    out += "\r\n], \"RecordCount\":\"" + std::to_string(count) + "\" } )";
    return out;
}

}  // namespace zan_pos::bench

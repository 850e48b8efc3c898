#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frame/object.h"
#include "json/json_document.h"
#include "platform/db/record_set.h"

namespace zan_pos {

// One JSON document loaded from lenient JSON text, read through text
// queries and written back as JSON; also the record-list conversions.
//
// Document nodes cross the automation interface as the clsJSON that holds
// them: toString(obj) given a Variant holding a clsJSON writes that object's
// whole document.
class clsJSON : public Object {
public:
    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    // Loads the text. True on every path: a text that is neither an object
    // nor an array is reported through rstrErrCode/Msg/Source only (and the
    // document stays as it was); a text that fails part way loads the part
    // read before the failure.
    bool mtdStringToJSON(std::string& rstrToJSON, Variant& rstrErrCode, Variant& rstrErrMsg,
                         Variant& rstrErrSource);
    // A record set (a Variant holding a RecordSetObject) as record-list text;
    // "null" for a closed or empty record set, "" on any failure.
    std::string RStoJSON(Variant& rs);
    std::string RStoJSON(platform::RecordSet& rs);
    std::string mtdToString();
    std::int16_t mtdCount(const std::string& strParentName);
    std::string mtdGetChild(std::int16_t intChildSeq, const std::string& strChildName, bool blnParentExist,
                            const std::string& strParentName);
    std::string mtdGetItem(const std::string& strItemName);
    std::string mtdIsExist(const std::string& strItemName);
    std::string toString(Variant& obj);
    std::string StringToJSON(std::string& st);
    std::string toUnicode(std::string& str);
    ObjectPtr mtdJSONToRS();

    // The typed forms for callers inside the library.
    std::shared_ptr<platform::RecordSet> jsonToRecordSet();
    static std::string Encode(std::string_view text);
    // Loads without the error outputs; false when the text is not an object
    // or an array.
    bool load(std::string_view text);
    const json::Document* document() const noexcept { return document_.get(); }

private:
    json::Document& requireDocument();
    json::Node& record(json::Node& records, std::uint32_t position);

    json::DocumentPtr document_;
    std::size_t sourceSize_ = 0;
};

}  // namespace zan_pos

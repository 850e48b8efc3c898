#pragma once

#include <cstdint>
#include <string_view>

// The JSON class's fixed failure texts, each defined once.
namespace zan_pos::json::messages {

// mtdStringToJSON's answer to a text that is not an object or an array.
inline constexpr std::int32_t kInvalidJsonNumber = 2070102;
inline constexpr std::string_view kInvalidJsonDescription = "Invalid JSON String";
inline constexpr std::string_view kInvalidJsonSource = "basGlobalJSONFunc.mfStringToJSON";

// What each query puts in front of the source of a failure it passes on.
inline constexpr std::string_view kCountSource = "Vox_B_JSON.JSON.mtdCount->";
inline constexpr std::string_view kGetChildSource = "Vox_B_JSON.JSON.mtdGetChild->";
inline constexpr std::string_view kGetItemSource = "Vox_B_JSON.JSON.mtdGetItem->";
inline constexpr std::string_view kIsExistSource = "Vox_B_JSON.JSON.mtdIsExist->";
inline constexpr std::string_view kJSONToRSSource = "mtdJSONToRS->";

// The texts of the record list and of an empty answer.
inline constexpr std::string_view kRecordListOpening = "( {\"Records\": [\r\n";
inline constexpr std::string_view kRecordSeparator = ",\r\n";
inline constexpr std::string_view kRecordListClosing = "\r\n], \"RecordCount\":\"";
inline constexpr std::string_view kRecordListEnd = "\" } )";
inline constexpr std::string_view kNoRecords = "null";
// The field of the record set made from an empty document.
inline constexpr std::string_view kEmptyDocumentField = "NULL";

}  // namespace zan_pos::json::messages

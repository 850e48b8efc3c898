#include "reader/poll_data.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/automation_error.h"
#include "frame/text.h"
#include "frame/variant.h"

namespace zan_pos {

namespace {

constexpr std::size_t kRecordFields = 5;
constexpr std::size_t kHeadFields = 3;  // card number, details, manufacture identifier
constexpr std::size_t kDetailParts = 5;

std::string_view beforeNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Numbers follow the automation conversion rules; a bad one raises.
std::int32_t toLong(std::string_view part) { return Variant(std::string(part)).toI4(); }
std::int16_t toInteger(std::string_view part) { return Variant(std::string(part)).toI2(); }

// Card data is copied into the JSON text as it is; only the characters that
// would end the string or break the document are escaped, so no card field
// can change the document's shape.
void appendJsonText(std::string& out, std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
}

void appendField(std::string& out, std::string_view name, std::string_view value) {
    out += '"';
    out += name;
    out += "\":\"";
    appendJsonText(out, value);
    out += '"';
}

// {"SPID":"a","TxnAmt":"b", "TxnTime":"c", "MachID":"d", "ServInfo":"e"}
void appendRecord(std::string& out, const std::vector<std::string_view>& fields, std::size_t first) {
    out += '{';
    appendField(out, "SPID", trimBlanks(fields[first]));
    out += ',';
    appendField(out, "TxnAmt", trimBlanks(fields[first + 1]));
    out += ", ";
    appendField(out, "TxnTime", trimBlanks(fields[first + 2]));
    out += ", ";
    appendField(out, "MachID", trimBlanks(fields[first + 3]));
    out += ", ";
    appendField(out, "ServInfo", beforeNul(fields[first + 4]));
    out += '}';
}

bool fieldCountSuits(std::int16_t subCommand, std::size_t count) {
    switch (subCommand) {
        case 0: return count == 2;
        case 1: return count == kHeadFields;
        case 2: return count >= kHeadFields;
        default: return false;
    }
}

// The records the history holds: the surplus fields over whole records
// rounded to the nearest count, halves to even, as the automation
// conversion does.
std::size_t recordCount(std::size_t fieldCount) {
    const double records = static_cast<double>(fieldCount - kHeadFields) / kRecordFields;
    return static_cast<std::size_t>(std::nearbyint(records));
}

void decodeDetails(std::string_view details, CardFields& card) {
    const auto parts = splitText(details, '-');
    if (parts.size() != kDetailParts) return;
    // Set one by one: a bad part leaves the earlier ones set.
    card.CardAVDetail = toLong(parts[0]);
    card.CardAVMach = toLong(parts[1]);
    card.CardClass = toInteger(parts[2]);
    card.CardLang = toInteger(parts[3]);
    card.CardAvalFund = toInteger(parts[4]);
}

std::string transactionHistory(const std::vector<std::string_view>& fields) {
    const std::size_t records = recordCount(fields.size());
    if (kHeadFields + records * kRecordFields > fields.size())
        err::raise(err::kSubscriptOutOfRange, "incomplete transaction record");
    std::string json = "{\"TxnHist\":[";
    for (std::size_t i = 0; i < records; ++i) {
        if (i > 0) json += ',';
        appendRecord(json, fields, kHeadFields + i * kRecordFields);
    }
    json += "]}";
    return json;
}

}  // namespace

std::string pollDataText(const char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return {};
    const void* nul = std::memchr(buffer, '\0', size);
    return std::string(buffer, nul ? static_cast<const char*>(nul) - buffer : size);
}

PollDecode decodePollData(std::int16_t subCommand, std::string_view pollData, CardFields& card) {
    const auto fields = splitText(beforeNul(pollData), ',');
    if (!fieldCountSuits(subCommand, fields.size())) return PollDecode::Ignored;
    try {
        card.CardNo = std::string(fields[0]);
        decodeDetails(fields[1], card);
        if (subCommand == 0) return PollDecode::Decoded;
        card.CardManufactureID = std::string(beforeNul(fields[2]));
        if (subCommand == 2 && fields.size() > kHeadFields) card.TxnHist = transactionHistory(fields);
        return PollDecode::Decoded;
    } catch (const std::exception&) {
        card.TxnHist.clear();
        return PollDecode::Failed;
    }
}

}  // namespace zan_pos

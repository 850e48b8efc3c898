/*
 * Converts a card's transaction log to and from one comma-separated line, five fields per record
 * in TxnRecord order, so that the log can be stored as text and read back.
 */
#include "sim/card.h"

#include "sim/sim_text.h"

namespace zan_pos::sim {

std::string joinRecords(const std::vector<TxnRecord>& records) {
    std::string text;
    for (const auto& r : records) {
        // Each field is written as it stands: the record {"1","-20","t","9","5678"} becomes
        // "1,-20,t,9,5678".
        for (const std::string* field : {&r.spid, &r.amount, &r.time, &r.machine, &r.serviceInfo}) {
            if (!text.empty()) text += ',';
            text += *field;
        }
    }
    return text;
}

std::optional<std::vector<TxnRecord>> splitRecords(std::string_view text) {
    std::vector<TxnRecord> records;
    if (text.empty()) return records;
    const auto fields = splitAt(text, ',');
    if (fields.size() % kTxnRecordFields != 0) return std::nullopt;
    for (const auto& f : fields)
        if (!isSingleLine(f)) return std::nullopt;
    for (std::size_t i = 0; i < fields.size(); i += kTxnRecordFields)
        records.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3], fields[i + 4]});
    return records;
}

}  // namespace zan_pos::sim

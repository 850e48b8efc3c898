#include "transfer/web_listing.h"

#include <cstdint>

#include "frame/automation_error.h"
#include "frame/text.h"
#include "transfer/server_names.h"

namespace zan_pos {

namespace {

// The sequence number of a listing entry of `type` ("X.1-7" -> 7), -1 for
// an entry of another form; an entry of the type without a number raises.
std::int32_t entryNumber(std::string_view entry, std::string_view type) {
    const auto parts = splitText(entry, '.');
    if (parts.size() != 2 || parts[0] != type) return -1;
    const auto pieces = splitText(parts[1], '-');
    if (pieces.size() < 2) err::raise(err::kSubscriptOutOfRange, "listing entry without a sequence number");
    return toSequenceNumber(pieces[1]);
}

}  // namespace

bool newestListedFile(std::string_view listing, std::string_view type, std::string& fileName) {
    const auto entries = splitText(listing, ',');
    std::string bestName;
    std::int32_t best = 0;
    std::int32_t last = 0;
    if (!entries.empty()) {
        best = entryNumber(entries[0], type);
        if (best != -1) bestName = std::string(entries[0]);
    }
    for (std::size_t i = 1; i < entries.size(); ++i) {
        last = entryNumber(entries[i], type);
        if (last > best) {
            best = last;
            bestName = std::string(entries[i]);
        }
    }
    if (best == -1 && last == -1) return false;
    fileName = bestName;
    return true;
}

}  // namespace zan_pos

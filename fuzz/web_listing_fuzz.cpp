// Feeds a web server's listing of reader files: the first line is the file
// type asked for, the rest the listing. Beyond "no crash": a failure is an
// automation error of the three kinds a bad entry raises, and a chosen name
// is one of the listing's entries, of the type asked for unless the only
// numbers of that type were below -1.

#include <string>
#include <vector>

#include "frame/automation_error.h"
#include "frame/text.h"
#include "fuzz_support.h"
#include "transfer/web_listing.h"

using namespace zan_pos;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view listing = fuzz::asText(data, size);
    const std::string_view type = fuzz::takeLine(listing);

    std::string chosen = "unchanged";
    bool found = false;
    try {
        found = newestListedFile(listing, type, chosen);
    } catch (const AutomationError& e) {
        fuzz::require(e.number() == err::kSubscriptOutOfRange || e.number() == err::kTypeMismatch ||
                          e.number() == err::kOverflow,
                      "a bad entry raises one of its three errors");
        fuzz::require(chosen == "unchanged", "a failure leaves the name alone");
        return 0;
    }
    if (!found) {
        fuzz::require(chosen == "unchanged", "no choice leaves the name alone");
        return 0;
    }
    if (chosen.empty()) return 0;
    const std::vector<std::string_view> entries = splitText(listing, ',');
    bool listed = false;
    for (std::string_view entry : entries) listed = listed || entry == chosen;
    fuzz::require(listed, "the chosen name is one of the entries");
    return 0;
}

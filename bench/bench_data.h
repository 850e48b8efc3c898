#pragma once

#include <string>
#include <vector>

namespace zan_pos::bench {

// The shared JSON documents, read at run time from
// $ZAN_POS_SHARED_DATA/json (default: ../shared/data beside the project).
// Whole numbers beyond the 32-bit range (tweet ids, millisecond times) are
// given a ".0": the document model holds 32-bit integers only, and such a
// number written as an integer ends its object. Every parser reads the same
// adjusted text.
struct NamedText {
    std::string name;
    std::string text;
};
const std::vector<NamedText>& sharedDocuments();

// `text` with every integer outside the 32-bit range marked as a double.
std::string wholeNumbersAsDoubles(const std::string& text);

// Values in a parsed document: what every parser must have read in full.
struct Census {
    std::size_t objects = 0, arrays = 0, strings = 0, numbers = 0, others = 0;
    bool operator==(const Census&) const = default;
};

// A record-list text of about `bytes` bytes, always the same.
std::string recordListText(std::size_t bytes);

// The record list without its surrounding parentheses: plain JSON, which
// every peer parser accepts.
std::string withoutParentheses(const std::string& recordList);

// The inputs of the parse and write benchmarks: the shared documents and a
// record list of about 5 MB. `peer` is the text the peer libraries read:
// the same, except the record list without the parentheses they refuse.
struct BenchInput {
    std::string name;
    const std::string* ours;
    const std::string* peer;
};
const std::vector<BenchInput>& benchInputs();

}  // namespace zan_pos::bench

/*
 * Builds the texts the parse and write benchmarks read, each only once per process.
 * sharedDocuments loads three JSON files from the folder named by ZAN_POS_SHARED_DATA, or from a
 * built-in default, and passes each through wholeNumbersAsDoubles. benchInputs adds a generated
 * record list and pairs each text with the version the peer parsers get. Both keep their results
 * in function-local statics, so the pointers held in BenchInput stay valid for the whole run.
 */
#include "bench_data.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "json/record_list.h"

namespace zan_pos::bench {

namespace {
// A file that cannot be opened ends the process with status 2, so no benchmark runs on empty text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << " (set ZAN_POS_SHARED_DATA)\n";
        std::exit(2);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

const std::vector<NamedText>& sharedDocuments() {
    static const std::vector<NamedText> documents = [] {
        const char* env = std::getenv("ZAN_POS_SHARED_DATA");
        // A variable that is set but empty counts as unset.
        const std::string root = env && *env ? env : ZAN_POS_DEFAULT_SHARED_DATA;
        std::vector<NamedText> docs;
        for (const char* name : {"twitter", "citm_catalog", "canada"})
            docs.push_back({name, wholeNumbersAsDoubles(readFile(root + "/json/" + name + ".json"))});
        return docs;
    }();
    return documents;
}

std::string wholeNumbersAsDoubles(const std::string& text) {
    std::string out;
    // The extra room covers the ".0" suffixes added below.
    out.reserve(text.size() + 4096);
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Inside a string each character is copied as is. A backslash also copies the character
        // after it, so an escaped quote does not end the string.
        if (inString) {
            out.push_back(c);
            if (c == '\\' && i + 1 < text.size()) out.push_back(text[++i]);
            else if (c == '"') inString = false;
            ++i;
            continue;
        }
        if (c == '"') inString = true;
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i + 1;
            while (end < text.size() && std::string_view("0123456789.eE+-").find(text[end]) != std::string_view::npos)
                ++end;
            const std::string number = text.substr(i, end - i);
            out += number;
            // Only numbers with no fraction or exponent are checked. For example, 4294967296
            // becomes 4294967296.0, while 2147483647 and -2147483648 stay as they are.
            if (number.find_first_of(".eE") == std::string::npos) {
                const long double value = std::strtold(number.c_str(), nullptr);
                if (value > 2147483647.0L || value < -2147483648.0L) out += ".0";
            }
            i = end;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

std::string recordListText(std::size_t bytes) {
    json::RecordListWriter writer(bytes + 4096);
    // Records are added until the writer holds at least `bytes`, so the text ends a little past
    // that size. Every field depends only on i, so the same size always gives the same text.
    for (std::size_t i = 0; writer.size() < bytes; ++i) {
        writer.beginRecord();
        writer.field("EstateID", std::to_string(1000 + i % 37));
        writer.field("ResidentName", "Resident number " + std::to_string(i));
        writer.field("ChiName", "\xE5\xB1\x85\xE6\xB0\x91");  // two Chinese characters
        writer.field("Block", "Block " + std::string(1, static_cast<char>('A' + i % 8)));
        writer.field("Flat", std::to_string(i % 40) + "/F Flat " + std::to_string(i % 12));
        // Multiplication binds before %, so phone numbers run from 21000000 to 29999999.
        writer.field("Phone", std::to_string(21000000 + i * 7 % 9000000));
        writer.field("Balance", std::to_string(i % 1000) + "." + std::to_string(i % 100));
        // Only every third record, starting at i = 0, has a remark, with braces and escaped
        // quotes; the others are empty.
        writer.field("Remark", i % 3 ? "" : "Owner {note} \"quoted\"");
        writer.endRecord();
    }
    return writer.finish();
}

std::string withoutParentheses(const std::string& recordList) {
    // Keeps what lies between the first '(' and the last ')', so both must be present.
    const std::size_t open = recordList.find('(');
    const std::size_t close = recordList.rfind(')');
    return recordList.substr(open + 1, close - open - 1);
}

const std::vector<BenchInput>& benchInputs() {
    static const std::vector<BenchInput> inputs = [] {
        // 5 << 20 is 5242880 bytes. These are static so that both texts outlive the lambda and the
        // pointers stored below stay valid.
        static const std::string recordList = recordListText(5 << 20);
        static const std::string plain = withoutParentheses(recordList);
        std::vector<BenchInput> all;
        // The shared documents need no change for the peers, so both pointers name the same text.
        for (const NamedText& document : sharedDocuments()) all.push_back({document.name, &document.text, &document.text});
        all.push_back({"record_list", &recordList, &plain});
        return all;
    }();
    return inputs;
}

}  // namespace zan_pos::bench

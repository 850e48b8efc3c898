// A record set of 100,000 rows of 10 fields written as record-list text:
// ours (RStoJSON) against building the same text with nlohmann/json from the
// same record set. The setup checks that both texts are identical.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "json/cls_json.h"
#include "platform/db/record_set.h"

#include "nlohmann_record_list.h"

namespace {

using zan_pos::bench::nlohmannRecordList;

using zan_pos::Variant;
using zan_pos::platform::FieldDefinition;
using zan_pos::platform::MemoryRecordSet;
using zan_pos::platform::RecordSet;

// Every record has kFields fields and there are kRows records, so each measured pass writes
// 1,000,000 values.
constexpr int kRows = 100000;
constexpr int kFields = 10;

// The record set is built once, on the first call, and the same object is then shared by both
// benchmarks and by the startup check, so building it is never timed.
MemoryRecordSet& records() {
    static MemoryRecordSet rs = [] {
        std::vector<FieldDefinition> fields;
        for (int f = 0; f < kFields; ++f) fields.push_back({"Field" + std::to_string(f), 8, 0, 32});
        std::vector<std::vector<Variant>> rows;
        rows.reserve(kRows);
        for (int r = 0; r < kRows; ++r) {
            std::vector<Variant> row;
            row.emplace_back(std::int32_t{r});
            row.emplace_back("Resident " + std::to_string(r));
            row.emplace_back("Block " + std::to_string(r % 8) + " Flat " + std::to_string(r % 40));
            // The date is null when r % 5 is 0 (rows 0, 5, 10, and so on). For other rows the day
            // runs from 10 to 27; row 7, for example, gets "2024-01-17".
            row.emplace_back(r % 5 ? Variant("2024-01-" + std::to_string(10 + r % 18)) : Variant::null());
            // The largest value is 99999 * 7 = 699993, which fits an int32 before the modulo
            // brings it back under 100000.
            row.emplace_back(std::int32_t{r * 7 % 100000});
            row.emplace_back(r % 2 ? "Y" : "N");
            row.emplace_back("Estate " + std::to_string(r % 37));
            row.emplace_back(std::to_string(21000000 + r));
            row.emplace_back("Remark for resident number " + std::to_string(r));
            row.emplace_back("");
            rows.push_back(std::move(row));
        }
        return MemoryRecordSet(std::move(fields), std::move(rows));
    }();
    return rs;
}

void ours(benchmark::State& state) {
    MemoryRecordSet& rs = records();
    zan_pos::clsJSON json;
    for (auto _ : state) {
        // The record set is shared, so it is rewound on every pass; each conversion then starts
        // from the first row wherever the previous pass left the cursor.
        rs.moveFirst();
        const std::string text = json.RStoJSON(rs);
        benchmark::DoNotOptimize(text.data());
    }
}

void nlohmannPeer(benchmark::State& state) {
    MemoryRecordSet& rs = records();
    for (auto _ : state) {
        rs.moveFirst();
        const std::string text = nlohmannRecordList(rs);
        benchmark::DoNotOptimize(text.data());
    }
}

// This runs during static initialisation, before any benchmark. It builds the records outside
// timing and exits with status 1 when the two texts differ in any byte.
const bool checked = [] {
    MemoryRecordSet& rs = records();
    zan_pos::clsJSON json;
    rs.moveFirst();
    const std::string a = json.RStoJSON(rs);
    rs.moveFirst();
    const std::string b = nlohmannRecordList(rs);
    if (a != b) {
        std::cerr << "the two record lists differ\n";
        std::exit(1);
    }
    return true;
}();

BENCHMARK(ours)->Name("RStoJSON/100000x10/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmannPeer)->Name("RStoJSON/100000x10/nlohmann")->Unit(benchmark::kMillisecond);

}  // namespace

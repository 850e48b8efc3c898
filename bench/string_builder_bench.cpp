// Appending pieces to a text: clsJSONStringBuilder.Append against
// std::string::append, the same pieces in the same order.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "json/cls_json_string_builder.h"

namespace {

constexpr int kAppends = 100000;

const std::vector<std::string>& pieces() {
    static const std::vector<std::string> p = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 64; ++i) v.push_back("{\"Field" + std::to_string(i) + "\":\"value " + std::string(i % 23, 'x') + "\"}");
        return v;
    }();
    return p;
}

void ours(benchmark::State& state) {
    std::vector<std::string> p = pieces();
    for (auto _ : state) {
        zan_pos::clsJSONStringBuilder builder;
        for (int i = 0; i < kAppends; ++i) builder.Append(p[static_cast<std::size_t>(i) & 63]);
        benchmark::DoNotOptimize(builder.view().data());
    }
}

void stdString(benchmark::State& state) {
    std::vector<std::string> p = pieces();
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < kAppends; ++i) text.append(p[static_cast<std::size_t>(i) & 63]);
        benchmark::DoNotOptimize(text.data());
    }
}

BENCHMARK(ours)->Name("Append/100000/ours");
BENCHMARK(stdString)->Name("Append/100000/std_string");

}  // namespace

// Appending pieces to a text: clsJSONStringBuilder.Append against
// std::string::append, the same pieces in the same order. Finding without
// regard to case in ASCII text: Find against std::search folding A-Z.

#include <benchmark/benchmark.h>

#include <algorithm>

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

// 100,000 pieces of ASCII text; the text looked for is the last piece in
// upper case, so the whole text is searched.
const std::string& findText() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < kAppends; ++i) t += pieces()[static_cast<std::size_t>(i) & 63];
        return t + "{\"needle\":\"last\"}";
    }();
    return text;
}
const std::string kNeedle = "{\"NEEDLE\":\"LAST\"}";

void findOurs(benchmark::State& state) {
    zan_pos::clsJSONStringBuilder builder;
    std::string text = findText();
    builder.Append(text);
    for (auto _ : state) benchmark::DoNotOptimize(builder.Find(kNeedle, 1, 1));
}

void findAsciiSearch(benchmark::State& state) {
    const std::string& text = findText();
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (auto _ : state) {
        const auto it = std::search(text.begin(), text.end(), kNeedle.begin(), kNeedle.end(),
                                    [&](char a, char b) { return fold(a) == fold(b); });
        benchmark::DoNotOptimize(it);
    }
}

BENCHMARK(ours)->Name("Append/100000/ours");
BENCHMARK(findOurs)->Name("Find/ascii/ours");
BENCHMARK(findAsciiSearch)->Name("Find/ascii/std_search");
BENCHMARK(stdString)->Name("Append/100000/std_string");

}  // namespace

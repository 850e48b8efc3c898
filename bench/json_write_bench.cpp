// Writing a loaded document back as JSON text: ours (mtdToString) against
// RapidJSON's Writer and nlohmann/json's dump(), on the same documents.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <nlohmann/json.hpp>

#include "bench_data.h"
#include "json/cls_json.h"

namespace {


// The text is loaded once before timing, so only mtdToString is measured.
void ours(benchmark::State& state, const std::string* text) {
    zan_pos::clsJSON json;
    json.load(*text);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = json.mtdToString();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // out_bytes is the size of the last text written, which lets the output sizes of the three
    // writers be compared.
    state.counters["out_bytes"] = static_cast<double>(bytes);
}

void rapidjsonWriter(benchmark::State& state, const std::string* text) {
    rapidjson::Document d;
    d.Parse(text->c_str(), text->size());
    std::size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        // A fresh buffer is made per iteration, so its growth is timed, as it is for ours.
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        d.Accept(writer);
        // The same hand-over as ours: the text as a std::string.
        const std::string out(buffer.GetString(), buffer.GetSize());
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out_bytes"] = static_cast<double>(bytes);
}

void nlohmannDump(benchmark::State& state, const std::string* text) {
    // ordered_json keeps members in the order read, so the dump lists them in the same order as
    // the text.
    const auto doc = nlohmann::ordered_json::parse(*text);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = doc.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out_bytes"] = static_cast<double>(bytes);
}

// Registers three write benchmarks per input, such as Write/canada/rapidjson, twelve in all.
const bool registered = [] {
    for (const auto& input : zan_pos::bench::benchInputs()) {
        const std::string* text = input.ours;
        const std::string* peerText = input.peer;
        benchmark::RegisterBenchmark(("Write/" + input.name + "/ours").c_str(), ours, text);
        benchmark::RegisterBenchmark(("Write/" + input.name + "/rapidjson").c_str(), rapidjsonWriter, peerText);
        benchmark::RegisterBenchmark(("Write/" + input.name + "/nlohmann").c_str(), nlohmannDump, peerText);
    }
    return true;
}();

}  // namespace

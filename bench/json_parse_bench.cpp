// Parsing into a document: ours against RapidJSON (DOM), simdjson (DOM),
// JsonCpp and nlohmann/json, on the same texts in the same run.

#include <benchmark/benchmark.h>
#include <json/json.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "bench_data.h"
#include "json/cls_json.h"

namespace {


// Each iteration builds a fresh clsJSON and loads the whole text, so the time includes building
// the document. The bytes-processed figure turns the time into throughput.
void ours(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        zan_pos::clsJSON json;
        if (!json.load(*text)) state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(json.document());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// A new Document is made per iteration, like ours, so its allocation falls inside the timing.
void rapidjsonDom(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(text->c_str(), text->size());
        if (d.HasParseError()) state.SkipWithError("parse error");
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void simdjsonDom(benchmark::State& state, const std::string* text) {
    // The parser is made once and reused across iterations. The padded copy that simdjson reads is
    // also made before timing starts.
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(*text);
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(padded).get(doc)) state.SkipWithError("parse error");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void jsoncpp(benchmark::State& state, const std::string* text) {
    Json::CharReaderBuilder builder;
    // The reader is built once; only the parse and the Value are per iteration.
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value root;
        std::string errors;
        if (!reader->parse(text->data(), text->data() + text->size(), &root, &errors))
            state.SkipWithError("parse error");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void nlohmannJson(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        // parse throws on malformed input instead of setting an error flag.
        auto doc = nlohmann::json::parse(*text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// Counts values only: object keys are not counted, and Integer and Double both count as numbers.
// Every other kind goes into others.
void count(const zan_pos::json::Node& node, zan_pos::bench::Census& c) {
    using zan_pos::json::Kind;
    switch (node.kind) {
        case Kind::Object:
            ++c.objects;
            for (std::uint32_t i = 0; i < node.object->size; ++i) count(node.object->items[i].value, c);
            break;
        case Kind::Array:
            ++c.arrays;
            for (std::uint32_t i = 0; i < node.array->size; ++i) count(node.array->items[i], c);
            break;
        case Kind::Text: ++c.strings; break;
        case Kind::Integer:
        case Kind::Double: ++c.numbers; break;
        default: ++c.others; break;
    }
}

// Mirrors the count above for RapidJSON, so equal censuses mean both parsers read the same number
// of values of each kind. true, false and null fall into others.
void count(const rapidjson::Value& v, zan_pos::bench::Census& c) {
    if (v.IsObject()) {
        ++c.objects;
        for (const auto& m : v.GetObject()) count(m.value, c);
    } else if (v.IsArray()) {
        ++c.arrays;
        for (const auto& e : v.GetArray()) count(e, c);
    } else if (v.IsString()) {
        ++c.strings;
    } else if (v.IsNumber()) {
        ++c.numbers;
    } else {
        ++c.others;
    }
}

// Ours must read every value the reference parser reads, or the comparison
// would flatter a parser that stopped early.
void requireFullParse(const std::string& name, const std::string& text, const std::string& peerText) {
    // Ours reads its own text, which keeps the parentheses for the record list, while RapidJSON
    // reads the peer text; both hold the same values.
    zan_pos::clsJSON json;
    json.load(text);
    rapidjson::Document d;
    d.Parse(peerText.c_str(), peerText.size());
    zan_pos::bench::Census ours, reference;
    // A document that failed to load leaves our census at zero, which cannot match the reference,
    // so the run ends.
    if (json.document()) count(json.document()->root(), ours);
    count(d, reference);
    if (!(ours == reference)) {
        std::fprintf(stderr, "%s: our document holds %zu/%zu/%zu/%zu/%zu values, RapidJSON's %zu/%zu/%zu/%zu/%zu\n",
                     name.c_str(), ours.objects, ours.arrays, ours.strings, ours.numbers, ours.others,
                     reference.objects, reference.arrays, reference.strings, reference.numbers, reference.others);
        // Exit status 1 stops the whole benchmark binary before any timing.
        std::exit(1);
    }
}

// Runs during static initialisation, before the benchmark main. Each input is checked first, then
// gets five benchmarks such as Parse/twitter/ours; four inputs make twenty in all.
const bool registered = [] {
    for (const auto& input : zan_pos::bench::benchInputs()) {
        const std::string* text = input.ours;
        const std::string* peerText = input.peer;
        requireFullParse(input.name, *text, *peerText);
        // Only ours receives the text with parentheses; the four peers get the plain text.
        benchmark::RegisterBenchmark(("Parse/" + input.name + "/ours").c_str(), ours, text);
        benchmark::RegisterBenchmark(("Parse/" + input.name + "/rapidjson").c_str(), rapidjsonDom, peerText);
        benchmark::RegisterBenchmark(("Parse/" + input.name + "/simdjson").c_str(), simdjsonDom, peerText);
        benchmark::RegisterBenchmark(("Parse/" + input.name + "/jsoncpp").c_str(), jsoncpp, peerText);
        benchmark::RegisterBenchmark(("Parse/" + input.name + "/nlohmann").c_str(), nlohmannJson, peerText);
    }
    return true;
}();

}  // namespace

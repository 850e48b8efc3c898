// A trivial member call (clsOctopus.mtdGetActiveXVersion, no arguments, a
// short text back) made in-process two ways in one run:
//  - from C++ through the frame: Object::invoke by name;
//  - through the C interface: JSON arguments in, the JSON of the call out,
//    the answer given back;
//  - through the C interface by member id with the values in structs, the
//    way the Python package calls.
// scripts/bench times the same call from Python (bench/python_member_call.py)
// in the same run and compares it with the first.

#include <benchmark/benchmark.h>
#include <zan_pos/zan_pos.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "frame/registry.h"

namespace {

constexpr const char* kMember = "mtdGetActiveXVersion";

void MemberCall_cpp_frame(benchmark::State& state) {
    const zan_pos::ObjectPtr octopus = zan_pos::createObject("ZAN_POS.clsOctopus");
    for (auto _ : state) {
        std::vector<zan_pos::Variant> args;
        benchmark::DoNotOptimize(octopus->invoke(kMember, args));
    }
}

void MemberCall_c_interface(benchmark::State& state) {
    zan_pos_object* octopus = nullptr;
    zan_pos_error error{};
    if (zan_pos_create("ZAN_POS.clsOctopus", &octopus, &error) != 0) throw std::runtime_error(error.description);
    for (auto _ : state) {
        char* answer = nullptr;
        if (zan_pos_call(octopus, kMember, nullptr, &answer, &error) != 0) throw std::runtime_error(error.description);
        benchmark::DoNotOptimize(answer);
        zan_pos_free(answer);
    }
    zan_pos_release(octopus);
}

void MemberCall_c_values(benchmark::State& state) {
    zan_pos_object* octopus = nullptr;
    zan_pos_error error{};
    std::int32_t id = 0;
    if (zan_pos_create("ZAN_POS.clsOctopus", &octopus, &error) != 0 ||
        zan_pos_member_id(octopus, kMember, ZAN_POS_METHOD, &id, &error) != 0)
        throw std::runtime_error(error.description);
    const zan_pos_invocation call{octopus, id, 0, nullptr};
    for (auto _ : state) {
        const zan_pos_answer* answer = zan_pos_invoke(&call);
        if (answer->number != 0) throw std::runtime_error(answer->description);
        benchmark::DoNotOptimize(answer->result.text);
    }
    zan_pos_release(octopus);
}

}  // namespace

BENCHMARK(MemberCall_cpp_frame)->Name("MemberCall/cpp_frame");
BENCHMARK(MemberCall_c_interface)->Name("MemberCall/c_interface");
BENCHMARK(MemberCall_c_values)->Name("MemberCall/c_values");

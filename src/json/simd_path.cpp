/*
 * Holds the process-wide scanning path in one atomic, set on first use to SSE2 when the processor
 * reports it and to the portable loops otherwise; ScopedSimdPath swaps it and restores the saved
 * value when destroyed.
 */
#include "json/simd_path.h"

#include <atomic>

namespace zan_pos::json {

namespace {

bool processorHasSse2() noexcept {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    // True only when the build targets x86 with SSE2 enabled and the running processor confirms
    // it.
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

SimdPath bestPath() noexcept { return processorHasSse2() ? SimdPath::Sse2 : SimdPath::Portable; }

std::atomic<SimdPath>& current() noexcept {
    static std::atomic<SimdPath> path{bestPath()};
    return path;
}

}  // namespace

SimdPath simdPath() noexcept { return current().load(std::memory_order_relaxed); }

std::vector<SimdPath> availableSimdPaths() {
    std::vector<SimdPath> paths{SimdPath::Portable};
    if (processorHasSse2()) paths.push_back(SimdPath::Sse2);
    return paths;
}

std::string_view simdPathName(SimdPath path) noexcept {
    switch (path) {
        case SimdPath::Portable: return "portable";
        case SimdPath::Sse2: return "sse2";
    }
    // Reached only for a value outside the enumerators.
    return "portable";
}

ScopedSimdPath::ScopedSimdPath(SimdPath path) noexcept : previous_(simdPath()) {
    current().store(path, std::memory_order_relaxed);
}

ScopedSimdPath::~ScopedSimdPath() { current().store(previous_, std::memory_order_relaxed); }

}  // namespace zan_pos::json

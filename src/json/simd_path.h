#pragma once

// Which scanning code the JSON reader and the escapers run: the portable
// byte loops, or 16 bytes at a time with SSE2. Chosen once at run time from
// what the processor offers. Every path gives the same output for the same
// input.

#include <cstdint>
#include <string_view>
#include <vector>

namespace zan_pos::json {

enum class SimdPath : std::uint8_t { Portable, Sse2 };

// The path in use.
SimdPath simdPath() noexcept;

// Every path this processor can run, the portable one first.
std::vector<SimdPath> availableSimdPaths();

std::string_view simdPathName(SimdPath path) noexcept;

// Runs the JSON code on `path` while it lives (tests hold each path to the
// same results); the path before comes back at the end. One at a time.
class ScopedSimdPath {
public:
    explicit ScopedSimdPath(SimdPath path) noexcept;
    ~ScopedSimdPath();
    ScopedSimdPath(const ScopedSimdPath&) = delete;
    ScopedSimdPath& operator=(const ScopedSimdPath&) = delete;

private:
    SimdPath previous_;
};

}  // namespace zan_pos::json

#pragma once

// The clock of the poll and recovery loops: started once from the system
// clock, then advanced by a fixed step for every failed poll, so that the
// windows of those loops count attempts rather than the real time spent in
// the reader library or in message boxes.

#include <chrono>
#include <cstdint>

#include "frame/date.h"
#include "platform/os/services.h"

namespace zan_pos {

class SimulatedClock {
public:
    static constexpr std::int64_t kStepSeconds = 2;

    SimulatedClock() : start_(platform::services().clock->now()), loop_(start_) {}

    void advance() { loop_ = loop_.plusSeconds(kStepSeconds); }
    Date loopTime() const { return loop_; }
    std::int64_t elapsedSeconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(loop_.time - start_.time).count();
    }

private:
    Date start_;
    Date loop_;
};

}  // namespace zan_pos

#include "platform/os/clock.h"

namespace zan_pos::platform {

// Truncated to whole seconds before it becomes a Date.
Date SystemClock::now() {
    return Date{std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now())};
}

}  // namespace zan_pos::platform

#pragma once

#include <ctime>
#include <string>

namespace zan_pos::sim {

// The reader's own clock is the host's; its local time written
// "YYYYMMDDhhmmss", as in the time field of the card's transaction log.
std::string compactLocalTime(std::time_t when);

}  // namespace zan_pos::sim

#pragma once

// The poll arguments every poll loop accepts: a sub-command from 0 to 2
// (anything else polls as 0) and a time-out from 0 to 30. The loops write
// the values they used back to their caller.

#include <algorithm>
#include <cstdint>

namespace zan_pos {

inline constexpr std::int16_t kDefaultSubCommand = 0;
inline constexpr std::int16_t kMaxSubCommand = 2;
inline constexpr std::int16_t kMaxPollTimeout = 30;

inline void normalisePoll(std::int16_t& subCommand, std::int16_t& timeout) {
    if (subCommand < 0 || subCommand > kMaxSubCommand) subCommand = kDefaultSubCommand;
    timeout = std::clamp<std::int16_t>(timeout, 0, kMaxPollTimeout);
}

}  // namespace zan_pos

#pragma once

#include <filesystem>

#include "sim/reader_state.h"
#include "sim/scenario.h"

namespace zan_pos::sim {

// The customer's hand, for moving cards while programs use the reader: a
// file "<scenario>.hand" holding a card (1, 2, ...) to put on the reader, or
// 0 (or nothing) to take the card away. The next call on the reader carries
// the move out, drops what is left of the scenario's poll queue, and removes
// the file. True when the state changed.
bool applyHand(const std::filesystem::path& scenario, ReaderState& state, const Warn& warn);

// "<scenario>.hand"
std::filesystem::path handFile(const std::filesystem::path& scenario);

}  // namespace zan_pos::sim

/*
 * Carries out a one-shot card move. The hand file beside the scenario is read whole and removed
 * before its content is checked. Its first line, stripped of a comment and of blanks, names the
 * card to put on the reader, or none.
 */
#include "sim/hand.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "frame/text.h"
#include "sim/sim_text.h"

namespace zan_pos::sim {

std::filesystem::path handFile(const std::filesystem::path& scenario) { return scenario.string() + ".hand"; }

bool applyHand(const std::filesystem::path& scenario, ReaderState& state, const Warn& warn) {
    const std::filesystem::path file = handFile(scenario);
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);  // one move per file, whatever it says

    const std::string firstLine = text.substr(0, text.find_first_of("\r\n"));
    const std::string_view move = trimBlanks(withoutComment(firstLine));
    // An empty line counts as the empty reader; any other text must be a number from kEmptyReader
    // to the card count, or nothing moves.
    const auto card = move.empty() ? std::optional<std::int32_t>(kEmptyReader) : parseInt32(move);
    if (!card || *card < kEmptyReader || *card > static_cast<std::int32_t>(state.cards.size())) {
        warn("hand " + file.string() + ": \"" + std::string(move) + "\" is not a card from 0 (none) to " +
             std::to_string(state.cards.size()) + "; nothing moves");
        return false;
    }
    // Moving a different card onto the reader clears polled, so it must be polled again; the same
    // card keeps its flag.
    if (state.onReader != *card) state.polled = false;
    state.onReader = *card;
    state.pollCards = FaultQueue{};
    return true;
}

}  // namespace zan_pos::sim

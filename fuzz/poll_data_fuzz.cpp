// Feeds arbitrary poll data to the decoder: the first byte picks the
// sub-command (including values the reader never uses), the rest is the
// buffer as the reader left it, NUL or not, cut to the reader's 512 bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/dov_abi.h"
#include "reader/poll_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto subCommand = static_cast<std::int16_t>(static_cast<std::int8_t>(data[0]) % 4);
    // An exact-size heap copy, so that any read past the reader's buffer is
    // caught by the address sanitizer.
    const std::size_t length = std::min<std::size_t>(size - 1, zan_pos::dov::kPollDataSize);
    std::vector<char> buffer(data + 1, data + 1 + length);
    const std::string text = zan_pos::pollDataText(buffer.data(), buffer.size());
    if (text.size() > buffer.size()) std::abort();

    zan_pos::CardFields card;
    card.TxnHist = "previous";
    const zan_pos::PollDecode outcome = zan_pos::decodePollData(subCommand, text, card);

    // What the decoder promises, whatever the input.
    if (outcome == zan_pos::PollDecode::Ignored && !(card == zan_pos::CardFields{.TxnHist = "previous"})) std::abort();
    if (outcome == zan_pos::PollDecode::Failed && !card.TxnHist.empty()) std::abort();
    if (outcome == zan_pos::PollDecode::Decoded && card.TxnHist != "previous" &&
        (card.TxnHist.rfind("{\"TxnHist\":[", 0) != 0 || card.TxnHist.size() < 14 ||
         card.TxnHist.compare(card.TxnHist.size() - 2, 2, "]}") != 0))
        std::abort();
    // The full text, longer than a buffer, must be safe too.
    zan_pos::CardFields other;
    zan_pos::decodePollData(subCommand, std::string(reinterpret_cast<const char*>(data + 1), size - 1), other);
    return 0;
}

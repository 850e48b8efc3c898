/*
 * Implements FaultQueue: parse turns text such as "-,100022*" into optional results and a repeat
 * flag, format writes them back in the same form, and take hands out the front item.
 */
#include "sim/fault_queue.h"

#include "frame/text.h"
#include "sim/sim_text.h"

namespace zan_pos::sim {

namespace {
constexpr std::string_view kNoFault = "-";
}

std::optional<std::int32_t> FaultQueue::take(bool* consumed) {
    // consumed is true even for a "-", which returns nullopt, so a caller can tell a used-up pass
    // item from an empty queue.
    if (consumed) *consumed = !results.empty();
    if (results.empty()) return std::nullopt;
    const std::optional<std::int32_t> next = results.front();
    // With repeatLast the final item is never removed, so "100032*" returns 100032 on every call.
    if (repeatLast && results.size() == 1) return next;
    results.pop_front();
    // Clearing the flag once the queue is empty makes a drained queue format and compare like an
    // empty one.
    if (results.empty()) repeatLast = false;
    return next;
}

std::string FaultQueue::format() const {
    std::string text;
    for (const std::optional<std::int32_t>& r : results) {
        if (!text.empty()) text += ',';
        text += r ? std::to_string(*r) : std::string(kNoFault);
    }
    if (repeatLast && !results.empty()) text += '*';
    return text;
}

std::optional<FaultQueue> FaultQueue::parse(std::string_view text) {
    FaultQueue queue;
    if (trimBlanks(text).empty()) return queue;
    const auto items = splitAt(text, ',');
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Blanks around items are trimmed first, so " - " counts as a pass.
        std::string_view item = trimBlanks(items[i]);
        if (!item.empty() && item.back() == '*') {
            if (i + 1 != items.size()) return std::nullopt;  // only the last item repeats
            queue.repeatLast = true;
            item.remove_suffix(1);
        }
        if (item == kNoFault) {
            queue.results.emplace_back();
            continue;
        }
        const auto result = parseInt32(item);
        if (!result) return std::nullopt;
        queue.results.emplace_back(*result);
    }
    return queue;
}

}  // namespace zan_pos::sim

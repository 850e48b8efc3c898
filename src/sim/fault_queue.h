#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace zan_pos::sim {

// The results queued for one entry point. The next calls return them in
// order, then the reader behaves normally again; when `repeatLast` is set the
// last result is returned for ever. Written "100032,100016,5" or "100032*".
// An item "-" lets its call do its own work, so a fault can be queued for a
// later call: "-,100022" leaves the first deduct alone and fails the second.
struct FaultQueue {
    // An empty item is a "-".
    std::deque<std::optional<std::int32_t>> results;
    bool repeatLast = false;

    // The result the next call returns, if one is queued. `consumed` (when
    // given) tells whether an item was used up, a "-" included.
    std::optional<std::int32_t> take(bool* consumed = nullptr);

    std::string format() const;
    // Nothing when the text is not such a list (a blank text is an empty one).
    static std::optional<FaultQueue> parse(std::string_view text);

    bool operator==(const FaultQueue&) const = default;
};

}  // namespace zan_pos::sim

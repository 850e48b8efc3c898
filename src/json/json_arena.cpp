#include "json/json_arena.h"

#include <algorithm>

namespace zan_pos::json {

void* Arena::allocateSlow(std::size_t bytes) {
    if (bytes > nextBlock_ / 4) {
        // A large piece gets a block of its own; the current block stays in use.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        return blocks_.back().get();
    }
    const std::size_t size = nextBlock_;
    nextBlock_ = std::min(nextBlock_ * 2, std::max(kMaxBlock, nextBlock_));
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    cursor_ = blocks_.back().get() + bytes;
    end_ = blocks_.back().get() + size;
    return blocks_.back().get();
}

}  // namespace zan_pos::json

#include "json/json_arena.h"

#include <algorithm>

namespace zan_pos::json {

namespace {

// Blocks of documents gone, kept for the next documents of the thread. A
// program that loads one document after another would otherwise have the
// system map fresh memory for each and fault every page of it in again,
// which costs about as much as the parse itself. Bounded, so that one large
// document does not pin its memory for ever.
thread_local bool spareBlocksGone = false;

class SpareBlocks {
public:
    SpareBlocks() = default;
    SpareBlocks(const SpareBlocks&) = delete;
    SpareBlocks& operator=(const SpareBlocks&) = delete;
    // Documents that outlive the thread's own storage (globals, at exit)
    // then free their blocks the ordinary way.
    ~SpareBlocks() { spareBlocksGone = true; }

    static constexpr std::size_t kMaxKept = std::size_t{64} << 20;
    static constexpr std::size_t kMaxBlocks = 8;

    // The smallest kept block of at least `size` bytes, unless even that
    // is far larger; or none.
    std::unique_ptr<char[]> take(std::size_t size, std::size_t& actual) {
        std::size_t best = count_;
        for (std::size_t i = 0; i < count_; ++i)
            if (sizes_[i] >= size && (best == count_ || sizes_[i] < sizes_[best])) best = i;
        if (best == count_ || sizes_[best] / 4 > size) return nullptr;
        std::unique_ptr<char[]> block = std::move(blocks_[best]);
        actual = sizes_[best];
        kept_ -= actual;
        for (std::size_t i = best + 1; i < count_; ++i) {
            blocks_[i - 1] = std::move(blocks_[i]);
            sizes_[i - 1] = sizes_[i];
        }
        --count_;
        return block;
    }

    // The newest blocks are the likeliest to fit the next document: the
    // oldest make room for them.
    void give(std::unique_ptr<char[]> block, std::size_t size) {
        if (size > kMaxKept) return;
        while (count_ == kMaxBlocks || kept_ + size > kMaxKept) dropOldest();
        blocks_[count_] = std::move(block);
        sizes_[count_++] = size;
        kept_ += size;
    }

private:
    void dropOldest() {
        kept_ -= sizes_[0];
        for (std::size_t i = 1; i < count_; ++i) {
            blocks_[i - 1] = std::move(blocks_[i]);
            sizes_[i - 1] = sizes_[i];
        }
        blocks_[--count_].reset();
    }

    // Oldest first.
    std::unique_ptr<char[]> blocks_[kMaxBlocks];
    std::size_t sizes_[kMaxBlocks] = {};
    std::size_t count_ = 0;
    std::size_t kept_ = 0;
};

SpareBlocks* spareBlocks() {
    if (spareBlocksGone) return nullptr;
    thread_local SpareBlocks spare;
    return &spare;
}

}  // namespace

Arena::~Arena() {
    SpareBlocks* spare = spareBlocks();
    if (!spare) return;
    for (Block& block : blocks_)
        if (block.size >= kMinBlock * 16) spare->give(std::move(block.data), block.size);
}

char* Arena::newBlock(std::size_t size) {
    std::size_t actual = size;
    SpareBlocks* spare = spareBlocks();
    std::unique_ptr<char[]> block = spare ? spare->take(size, actual) : nullptr;
    if (!block) block = std::make_unique_for_overwrite<char[]>(size);
    blocks_.push_back({std::move(block), actual});
    return blocks_.back().data.get();
}

void* Arena::allocateSlow(std::size_t bytes) {
    if (bytes > nextBlock_ / 4) {
        // A large piece gets a block of its own; the current block stays in use.
        return newBlock(bytes);
    }
    const std::size_t size = nextBlock_;
    nextBlock_ = std::min(nextBlock_ * 2, std::max(kMaxBlock, nextBlock_));
    char* block = newBlock(size);
    cursor_ = block + bytes;
    end_ = block + blocks_.back().size;
    return block;
}

}  // namespace zan_pos::json

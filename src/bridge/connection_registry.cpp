/*
 * Tracks each open connection as an Entry keyed by an increasing id. admit evicts the entry with
 * the smallest waitingSince, and a Slot erases its entry when released or destroyed. Busy entries
 * hold kBusy, so they are never chosen.
 */
#include "bridge/connection_registry.h"

#include <vector>

namespace zan_pos::bridge {

ConnectionRegistry::Slot& ConnectionRegistry::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        // Gives up this slot's own place first, so a move-assign does not leave an entry behind.
        release();
        registry_ = other.registry_;
        id_ = other.id_;
        entry_ = std::move(other.entry_);
        other.registry_ = nullptr;
    }
    return *this;
}

void ConnectionRegistry::Slot::waiting(bool yes) {
    // A default or moved-from slot has no entry and changes nothing.
    if (!entry_) return;
    // Only its own connection writes it: no read-modify-write needed. One
    // that waits already keeps its first moment.
    if (!yes)
        entry_->waitingSince.store(kBusy, std::memory_order_relaxed);
    else if (entry_->waitingSince.load(std::memory_order_relaxed) == kBusy)
        entry_->waitingSince.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void ConnectionRegistry::Slot::setCloser(Closer closer) {
    if (!registry_) return;
    std::lock_guard lock(registry_->m_);
    const auto it = registry_->entries_.find(id_);
    // The entry may already have been evicted by admit; then the closer is dropped.
    if (it != registry_->entries_.end()) it->second->closer = std::move(closer);
}

void ConnectionRegistry::Slot::release() {
    if (!registry_) return;
    {
        std::lock_guard lock(registry_->m_);
        registry_->entries_.erase(id_);
    }
    registry_ = nullptr;
    entry_.reset();
}

ConnectionRegistry::Slot ConnectionRegistry::admit() {
    Closer evicted;
    std::uint64_t id = 0;
    auto entry = std::make_shared<Entry>();
    // A new connection counts as waiting from now, so a later admit may evict it.
    entry->waitingSince = Clock::now().time_since_epoch().count();
    {
        std::lock_guard lock(m_);
        if (entries_.size() >= max_) {
            auto oldest = entries_.end();
            Clock::rep oldestSince = kBusy;
            // Strict < starting from kBusy skips busy entries: with entries waiting since 100 and
            // 40 and one busy, 40 is chosen.
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                const Clock::rep since = it->second->waitingSince.load(std::memory_order_relaxed);
                if (since < oldestSince) {
                    oldest = it;
                    oldestSince = since;
                }
            }
            // Every connection is busy: the newcomer gets an empty slot.
            if (oldest == entries_.end()) return {};
            evicted = std::move(oldest->second->closer);
            entries_.erase(oldest);
        }
        id = next_++;
        entries_.emplace(id, entry);
    }
    // Runs after m_ is released; the evicted entry is already out of the map.
    if (evicted) evicted();
    return Slot(this, id, std::move(entry));
}

void ConnectionRegistry::closeAll() {
    std::vector<Closer> closers;
    {
        std::lock_guard lock(m_);
        for (auto& [id, e] : entries_)
            if (e->closer) closers.push_back(e->closer);
    }
    for (auto& c : closers) c();
}

std::size_t ConnectionRegistry::size() {
    std::lock_guard lock(m_);
    return entries_.size();
}

}  // namespace zan_pos::bridge

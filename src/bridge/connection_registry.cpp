#include "bridge/connection_registry.h"

#include <vector>

namespace zan_pos::bridge {

ConnectionRegistry::Slot& ConnectionRegistry::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        release();
        registry_ = other.registry_;
        id_ = other.id_;
        other.registry_ = nullptr;
    }
    return *this;
}

void ConnectionRegistry::Slot::waiting(bool yes) {
    if (!registry_) return;
    std::lock_guard lock(registry_->m_);
    const auto it = registry_->entries_.find(id_);
    if (it == registry_->entries_.end()) return;
    if (!yes)
        it->second.waitingSince.reset();
    else if (!it->second.waitingSince)
        it->second.waitingSince = Clock::now();
}

void ConnectionRegistry::Slot::setCloser(Closer closer) {
    if (!registry_) return;
    std::lock_guard lock(registry_->m_);
    const auto it = registry_->entries_.find(id_);
    if (it != registry_->entries_.end()) it->second.closer = std::move(closer);
}

void ConnectionRegistry::Slot::release() {
    if (!registry_) return;
    {
        std::lock_guard lock(registry_->m_);
        registry_->entries_.erase(id_);
    }
    registry_ = nullptr;
}

ConnectionRegistry::Slot ConnectionRegistry::admit() {
    Closer evicted;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_);
        if (entries_.size() >= max_) {
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->second.waitingSince &&
                    (oldest == entries_.end() || *it->second.waitingSince < *oldest->second.waitingSince))
                    oldest = it;
            if (oldest == entries_.end()) return {};
            evicted = std::move(oldest->second.closer);
            entries_.erase(oldest);
        }
        id = next_++;
        entries_.emplace(id, Entry{Clock::now(), {}});
    }
    if (evicted) evicted();
    return Slot(this, id);
}

void ConnectionRegistry::closeAll() {
    std::vector<Closer> closers;
    {
        std::lock_guard lock(m_);
        for (auto& [id, e] : entries_)
            if (e.closer) closers.push_back(e.closer);
    }
    for (auto& c : closers) c();
}

std::size_t ConnectionRegistry::size() {
    std::lock_guard lock(m_);
    return entries_.size();
}

}  // namespace zan_pos::bridge

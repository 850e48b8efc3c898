#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace zan_pos::bridge {

// Every open connection of the server, so that their number stays under a
// cap: when a new one arrives at the cap, the connection that has waited
// longest for a request of its client is closed to make room; when every
// connection is busy (a call under way, a page's WebSocket), the newcomer is
// refused instead.
class ConnectionRegistry {
public:
    using Clock = std::chrono::steady_clock;
    using Closer = std::function<void()>;  // must not block; may run on any thread

private:
    struct Entry;

public:
    class Slot {
    public:
        Slot() = default;
        Slot(ConnectionRegistry* registry, std::uint64_t id, std::shared_ptr<Entry> entry)
            : registry_(registry), id_(id), entry_(std::move(entry)) {}
        Slot(Slot&& other) noexcept : registry_(other.registry_), id_(other.id_), entry_(std::move(other.entry_)) {
            other.registry_ = nullptr;
        }
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() { release(); }

        explicit operator bool() const { return registry_ != nullptr; }
        // Waiting for its client (may be closed to make room) or busy. Said
        // twice a request: takes no lock.
        void waiting(bool yes);
        // The connection's way to close itself from elsewhere.
        void setCloser(Closer closer);
        void release();

    private:
        ConnectionRegistry* registry_ = nullptr;
        std::uint64_t id_ = 0;
        std::shared_ptr<Entry> entry_;
    };

    explicit ConnectionRegistry(std::size_t maxConnections) : max_(maxConnections) {}

    // A slot for a new connection, waiting from now; an empty slot when the
    // cap is reached and no connection can make room.
    Slot admit();
    // Closes every connection (the server is stopping).
    void closeAll();
    std::size_t size();

private:
    static constexpr Clock::rep kBusy = std::numeric_limits<Clock::rep>::max();
    struct Entry {
        // Since when it waits for its client, as a count of the clock; kBusy
        // while busy. Written by its connection, read under m_.
        std::atomic<Clock::rep> waitingSince{kBusy};
        Closer closer;  // under m_
    };

    std::mutex m_;
    std::size_t max_;
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Entry>> entries_;
};

}  // namespace zan_pos::bridge

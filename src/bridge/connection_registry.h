#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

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

    class Slot {
    public:
        Slot() = default;
        Slot(ConnectionRegistry* registry, std::uint64_t id) : registry_(registry), id_(id) {}
        Slot(Slot&& other) noexcept : registry_(other.registry_), id_(other.id_) { other.registry_ = nullptr; }
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() { release(); }

        explicit operator bool() const { return registry_ != nullptr; }
        // Waiting for its client (may be closed to make room) or busy.
        void waiting(bool yes);
        // The connection's way to close itself from elsewhere.
        void setCloser(Closer closer);
        void release();

    private:
        ConnectionRegistry* registry_ = nullptr;
        std::uint64_t id_ = 0;
    };

    explicit ConnectionRegistry(std::size_t maxConnections) : max_(maxConnections) {}

    // A slot for a new connection, waiting from now; an empty slot when the
    // cap is reached and no connection can make room.
    Slot admit();
    // Closes every connection (the server is stopping).
    void closeAll();
    std::size_t size();

private:
    struct Entry {
        std::optional<Clock::time_point> waitingSince;
        Closer closer;
    };

    std::mutex m_;
    std::size_t max_;
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, Entry> entries_;
};

}  // namespace zan_pos::bridge

#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zan_pos::bridge {

// Lets callers through one at a time, in the order they arrived (a ticket
// lock): the calls on one object run one after another, in order.
class SerialQueue {
public:
    class Turn {
    public:
        explicit Turn(SerialQueue& q) : q_(&q) {}
        Turn(Turn&& other) noexcept : q_(other.q_) { other.q_ = nullptr; }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (q_) q_->next();
        }

    private:
        SerialQueue* q_;
    };

    // Blocks until every caller that arrived earlier has finished.
    Turn wait() {
        std::unique_lock lock(m_);
        const std::uint64_t ticket = nextTicket_++;
        cv_.wait(lock, [&] { return serving_ == ticket; });
        return Turn(*this);
    }

private:
    void next() {
        {
            std::lock_guard lock(m_);
            ++serving_;
        }
        cv_.notify_all();
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace zan_pos::bridge

/*
 * Keeps the count of running calls under one mutex and queues the overflow in arrival order; when
 * a call ends, its place goes straight to the oldest waiting job, so running_ stays at the limit
 * while jobs wait.
 */
#include "bridge/call_gate.h"

#include <algorithm>

namespace zan_pos::bridge {

CallGate::CallGate(std::size_t limit, std::size_t hereLimit, Post post)
    : limit_(std::max<std::size_t>(limit, 1)), hereLimit_(hereLimit), post_(std::move(post)) {}

bool CallGate::enterHere() {
    std::lock_guard lock(m_);
    // A call that arrives while others wait goes behind them.
    if (closed_ || running_ >= limit_ || runningHere_ >= hereLimit_ || !waiting_.empty()) return false;
    ++running_;
    ++runningHere_;
    return true;
}

void CallGate::post(Job job) {
    {
        std::lock_guard lock(m_);
        if (closed_) return;
        if (running_ >= limit_) {
            waiting_.push_back(std::move(job));
            return;
        }
        // Counted under the lock before starting, so concurrent posts cannot overshoot the limit.
        ++running_;
    }
    start(std::move(job));
}

void CallGate::start(Job job) {
    post_([this, job = std::move(job)] {
        const Place place(*this, false);
        job();
    });
}

void CallGate::leave(bool here) {
    Job next;
    {
        std::lock_guard lock(m_);
        if (here) --runningHere_;
        if (waiting_.empty()) {
            if (--running_ == 0) idle_.notify_all();
            return;
        }
        // running_ is not decremented here: the freed place passes to this job.
        next = std::move(waiting_.front());
        waiting_.pop_front();
    }
    start(std::move(next));
}

void CallGate::close() {
    std::unique_lock lock(m_);
    // Jobs posted during this wait still run; only posts after closed_ is set are dropped.
    idle_.wait(lock, [this] { return running_ == 0 && waiting_.empty(); });
    closed_ = true;
}

}  // namespace zan_pos::bridge

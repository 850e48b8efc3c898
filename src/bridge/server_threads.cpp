#include "bridge/server_threads.h"

#include <boost/asio/steady_timer.hpp>

#include <algorithm>

namespace zan_pos::bridge {

namespace asio = boost::asio;

// A thread serving a context: the context's own, or a spare one for a while.
// Only that thread writes it; the watchdog reads it.
struct ServerThreads::Runner {
    explicit Runner(ServerThreads& o) : owner(o) {}
    ServerThreads& owner;
    std::atomic<bool> inHandler{false};
    std::atomic<std::uint64_t> handlers{0};  // how many it has entered
    std::uint64_t handlersAtTick = 0;        // the watchdog's own, under m_
};

struct ServerThreads::Lane {
    asio::io_context io;
    // Runs until stopped, with or without connections.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::vector<Runner*> runners;  // under m_
    bool reliefAsked = false;      // under m_
};

ServerThreads::Runner*& ServerThreads::current() {
    thread_local Runner* runner = nullptr;
    return runner;
}

ServerThreads::HandlerScope::HandlerScope() : runner_(current()) {
    if (!runner_) return;
    outer_ = runner_->inHandler.load(std::memory_order_relaxed);
    if (outer_) return;
    // Written by this thread only: no read-modify-write needed.
    runner_->handlers.store(runner_->handlers.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    // Sequentially consistent with the watchdog's falling asleep: either it
    // sees this handler, or this handler sees it asleep and wakes it.
    runner_->inHandler.store(true);
    if (runner_->owner.watchdogAsleep_.load()) runner_->owner.wakeWatchdog();
}

ServerThreads::HandlerScope::~HandlerScope() {
    if (runner_ && !outer_) runner_->inHandler.store(false, std::memory_order_release);
}

ServerThreads::ServerThreads(std::size_t ioThreads, std::size_t spareThreads) : spares_(spareThreads) {
    for (std::size_t i = 0; i < std::max<std::size_t>(ioThreads, 1); ++i) lanes_.push_back(std::make_unique<Lane>());
}

ServerThreads::~ServerThreads() { stop(std::chrono::milliseconds(0)); }

asio::io_context& ServerThreads::first() { return lanes_.front()->io; }

asio::io_context& ServerThreads::next() {
    return lanes_[turn_.fetch_add(1, std::memory_order_relaxed) % lanes_.size()]->io;
}

void ServerThreads::start() {
    for (auto& lane : lanes_)
        ioThreads_.emplace_back([this, l = lane.get()] {
            Runner self(*this);
            current() = &self;
            {
                std::lock_guard lock(m_);
                l->runners.push_back(&self);
            }
            l->io.run();
            std::lock_guard lock(m_);
            std::erase(l->runners, &self);
            current() = nullptr;
        });
    if (spares_ == 0) return;
    for (std::size_t i = 0; i < spares_; ++i) helpers_.emplace_back([this] { spare(); });
    helpers_.emplace_back([this] { watch(); });
}

void ServerThreads::wakeWatchdog() {
    if (!watchdogAsleep_.exchange(false)) return;
    std::lock_guard lock(m_);
    tick_.notify_all();
}

bool ServerThreads::busySinceLastTick() {
    bool busy = false;
    for (auto& lane : lanes_)
        for (Runner* r : lane->runners) {
            const std::uint64_t handlers = r->handlers.load();
            busy = busy || r->inHandler.load() || handlers != r->handlersAtTick;
        }
    return busy;
}

void ServerThreads::watch() {
    std::unique_lock lock(m_);
    int quiet = 0;
    while (!tick_.wait_for(lock, kTick, [this] { return stopping_; })) {
        quiet = busySinceLastTick() ? 0 : quiet + 1;
        if (quiet >= kQuietTicks) {
            watchdogAsleep_ = true;
            // A handler that began before it could see the flag is seen here.
            if (!busySinceLastTick()) tick_.wait(lock, [this] { return stopping_ || !watchdogAsleep_; });
            watchdogAsleep_ = false;
            quiet = 0;
            continue;
        }
        for (auto& lane : lanes_) {
            bool anyFree = false, stuck = false;
            for (Runner* r : lane->runners) {
                // In a handler, and in the same one as a tick ago?
                const bool busy = r->inHandler.load(std::memory_order_acquire);
                const std::uint64_t handlers = r->handlers.load(std::memory_order_relaxed);
                if (!busy)
                    anyFree = true;
                else if (handlers == r->handlersAtTick)
                    stuck = true;
                r->handlersAtTick = handlers;
            }
            if (anyFree || !stuck || lane->reliefAsked || idleSpares_ == 0) continue;
            lane->reliefAsked = true;
            --idleSpares_;
            relief_.push_back(lane.get());
            spareWake_.notify_one();
        }
    }
}

void ServerThreads::spare() {
    std::unique_lock lock(m_);
    for (;;) {
        ++idleSpares_;
        spareWake_.wait(lock, [this] { return stopping_ || !relief_.empty(); });
        if (stopping_) return;
        Lane* lane = relief_.front();
        relief_.pop_front();
        lock.unlock();
        relieve(*lane);
        lock.lock();
    }
}

void ServerThreads::relieve(Lane& lane) {
    Runner self(*this);
    current() = &self;
    {
        std::lock_guard lock(m_);
        lane.runners.push_back(&self);
        lane.reliefAsked = false;
    }
    for (bool needed = true; needed;) {
        lane.io.run_one_for(kTick);
        std::lock_guard lock(m_);
        needed = !stopping_ && !lane.io.stopped() && std::none_of(lane.runners.begin(), lane.runners.end(), [&](Runner* r) {
                     return r != &self && !r->inHandler.load(std::memory_order_acquire);
                 });
    }
    std::lock_guard lock(m_);
    std::erase(lane.runners, &self);
    current() = nullptr;
}

void ServerThreads::stop(std::chrono::milliseconds grace) {
    if (ioThreads_.empty() && helpers_.empty()) return;
    // What is still under way in a context gets `grace` to end there.
    for (auto& lane : lanes_) {
        Lane* l = lane.get();
        auto last = std::make_shared<asio::steady_timer>(l->io, grace);
        last->async_wait([l, last](boost::system::error_code) { l->io.stop(); });
    }
    for (auto& t : ioThreads_) t.join();
    ioThreads_.clear();
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    tick_.notify_all();
    spareWake_.notify_all();
    for (auto& t : helpers_) t.join();
    helpers_.clear();
}

}  // namespace zan_pos::bridge

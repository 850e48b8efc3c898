#pragma once

// The threads of the HTTP server. Each I/O thread runs an io_context of its
// own, so that a connection's request, its handler and its answer stay on
// one thread: on a machine with few cores, waking another thread costs more
// than a quick call does.
//
// A handler that blocks (an operator's box, a card payment) would hold up
// every other connection of its thread. The spare threads are for that: when
// every thread of a context has been inside a handler for a tick, a spare one
// joins the context and serves its other connections until a thread of the
// context is free again. Until then the spare threads sleep, so that a quick
// call never pays for waking them; the watchdog that ticks while calls come
// sleeps too once none has come for a while, and the next call wakes it.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zan_pos::bridge {

class ServerThreads {
    struct Runner;
    struct Lane;

public:
    // How long every thread of a context may be inside handlers before a
    // spare thread joins it.
    static constexpr std::chrono::milliseconds kTick{5};
    // Ticks without a handler before the watchdog sleeps until the next one.
    static constexpr int kQuietTicks = 40;

    ServerThreads(std::size_t ioThreads, std::size_t spareThreads);
    ~ServerThreads();
    ServerThreads(const ServerThreads&) = delete;
    ServerThreads& operator=(const ServerThreads&) = delete;

    // The context that listens.
    boost::asio::io_context& first();
    // The context for a new connection: each in turn.
    boost::asio::io_context& next();

    void start();
    // Stops every context `grace` from now and ends every thread.
    void stop(std::chrono::milliseconds grace);

    // Marks the handler running on this thread while it lives (a thread of a
    // context; elsewhere it does nothing).
    class HandlerScope {
    public:
        HandlerScope();
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        Runner* runner_;
        bool outer_ = false;
    };

private:
    // The runner this thread is, if it serves a context.
    static Runner*& current();
    void watch();
    // True when any thread is inside a handler or has entered one since the
    // last tick; notes the counts for the next tick. Under m_.
    bool busySinceLastTick();
    void wakeWatchdog();
    void spare();
    // Serves `lane` until another of its threads is free.
    void relieve(Lane& lane);

    std::vector<std::unique_ptr<Lane>> lanes_;
    std::atomic<std::size_t> turn_{0};
    const std::size_t spares_;
    std::vector<std::thread> ioThreads_;
    std::vector<std::thread> helpers_;  // the spare threads and their watchdog

    std::mutex m_;  // every lane's runners, the requests for relief, stopping_
    std::condition_variable tick_;
    std::atomic<bool> watchdogAsleep_{false};
    std::condition_variable spareWake_;
    std::deque<Lane*> relief_;
    std::size_t idleSpares_ = 0;
    bool stopping_ = false;
};

}  // namespace zan_pos::bridge

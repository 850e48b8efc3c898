// The gate in front of the API calls: how many run at once, where they run,
// in which order the waiting ones go, and what closing it waits for.

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/call_gate.h"

namespace zan_pos::test {
namespace {

using namespace std::chrono_literals;
using bridge::CallGate;

// Calls that stay under way until the test lets them go, and a record of
// what ran, where, and how many at once.
class Calls {
public:
    CallGate::Job blocking(int id) {
        return [this, id] {
            std::unique_lock lock(m_);
            started_.push_back(id);
            threads_.push_back(std::this_thread::get_id());
            peak_ = std::max(peak_, ++running_);
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
            --running_;
            ++finished_;
            changed_.notify_all();
        };
    }
    void release() {
        std::lock_guard lock(m_);
        released_ = true;
        changed_.notify_all();
    }
    // Waits (at most 10 s) until `n` calls have started.
    bool started(std::size_t n) {
        std::unique_lock lock(m_);
        return changed_.wait_for(lock, 10s, [&] { return started_.size() >= n; });
    }
    std::vector<int> order() {
        std::lock_guard lock(m_);
        return started_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(m_);
        return threads_;
    }
    int peak() {
        std::lock_guard lock(m_);
        return peak_;
    }
    int finished() {
        std::lock_guard lock(m_);
        return finished_;
    }

private:
    std::mutex m_;
    std::condition_variable changed_;
    std::vector<int> started_;
    std::vector<std::thread::id> threads_;
    int running_ = 0, peak_ = 0, finished_ = 0;
    bool released_ = false;
};

class CallGateTest : public ::testing::Test {
protected:
    ~CallGateTest() override {
        calls.release();
        workers.join();
    }
    CallGate::Post toWorkers() {
        return [this](CallGate::Job job) { boost::asio::post(workers, std::move(job)); };
    }

    boost::asio::thread_pool workers{8};
    Calls calls;
};

TEST_F(CallGateTest, PastTheLimitCallsWaitAndThenRunInTheOrderTheyCame) {
    for (const std::size_t limit : {1u, 3u}) {
        Calls held;
        boost::asio::thread_pool pool(8);
        CallGate gate(limit, 0, [&pool](CallGate::Job job) { boost::asio::post(pool, std::move(job)); });
        for (int id = 1; id <= 6; ++id) gate.post(held.blocking(id));
        ASSERT_TRUE(held.started(limit)) << limit;
        std::this_thread::sleep_for(50ms);  // room for one more, were the limit not kept
        EXPECT_EQ(held.order().size(), limit);
        held.release();
        ASSERT_TRUE(held.started(6)) << limit;
        gate.close();
        pool.join();
        EXPECT_EQ(held.finished(), 6) << limit;
        EXPECT_EQ(held.peak(), static_cast<int>(limit));
        // One at a time, the waiting calls go strictly in turn.
        if (limit == 1) {
            EXPECT_EQ(held.order(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        }
    }
}

TEST_F(CallGateTest, CallsRunOnTheReadingThreadOnlyWithinTheirShareAndTheLimit) {
    struct Case {
        const char* what;
        std::size_t limit, hereLimit;
        int alreadyRunning;  // posted calls under way before the call arrives
        bool runsHere;
    };
    const Case cases[] = {
        {"room everywhere", 4, 2, 0, true},
        {"no share of its own", 4, 0, 0, false},
        {"the limit reached by calls on workers", 2, 2, 2, false},
        {"room left by calls on workers", 3, 1, 2, true},
    };
    for (const Case& c : cases) {
        Calls held;
        boost::asio::thread_pool pool(4);
        CallGate gate(c.limit, c.hereLimit, [&pool](CallGate::Job job) { boost::asio::post(pool, std::move(job)); });
        for (int i = 0; i < c.alreadyRunning; ++i) gate.post(held.blocking(i));
        ASSERT_TRUE(held.started(static_cast<std::size_t>(c.alreadyRunning))) << c.what;
        const auto here = std::this_thread::get_id();
        std::thread::id ranOn;
        EXPECT_EQ(gate.runHere([&] { ranOn = std::this_thread::get_id(); }), c.runsHere) << c.what;
        EXPECT_EQ(ranOn == here, c.runsHere) << c.what;
        held.release();
        gate.close();
        pool.join();
    }
}

TEST_F(CallGateTest, ACallRunningHereTakesAPlaceAndAWaitingCallGoesFirst) {
    CallGate gate(2, 1, toWorkers());
    std::thread reader([&] { EXPECT_TRUE(gate.runHere(calls.blocking(1))); });
    ASSERT_TRUE(calls.started(1));
    // The reading thread's share is taken.
    EXPECT_FALSE(gate.runHere([] {}));
    gate.post(calls.blocking(2));
    gate.post(calls.blocking(3));  // past the limit: waits
    ASSERT_TRUE(calls.started(2));
    // Nothing overtakes a waiting call, not even one that could run here.
    bool ran = false;
    EXPECT_FALSE(gate.runHere([&] { ran = true; }));
    EXPECT_FALSE(ran);
    calls.release();
    reader.join();
    ASSERT_TRUE(calls.started(3));
    gate.close();
    EXPECT_EQ(calls.finished(), 3);
    EXPECT_NE(calls.threads()[0], calls.threads()[1]);
}

TEST_F(CallGateTest, ClosingWaitsForEveryCallAndLaterOnesNeverRun) {
    CallGate gate(1, 1, toWorkers());
    gate.post(calls.blocking(1));
    gate.post(calls.blocking(2));
    ASSERT_TRUE(calls.started(1));
    std::thread closer([&] { gate.close(); });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.finished(), 0);
    calls.release();
    closer.join();
    EXPECT_EQ(calls.finished(), 2);  // the waiting one ran before the gate closed

    bool ran = false;
    gate.post([&] { ran = true; });
    EXPECT_FALSE(gate.runHere([&] { ran = true; }));
    workers.join();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zan_pos::test

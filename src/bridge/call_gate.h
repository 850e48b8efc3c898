#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace zan_pos::bridge {

// At most `limit` API calls run at once (a call may wait minutes for the
// operator); a call past the limit waits its turn, in the order calls
// arrived, and then runs on a worker.
//
// Up to `hereLimit` of them may instead run on the thread that read the
// request: for a quick call, handing it to a worker and waking that worker
// costs more than the call itself. The server keeps that many threads
// beyond its I/O ones, so calls that block there never hold up the network.
class CallGate {
public:
    using Job = std::function<void()>;
    // Runs a job on a worker.
    using Post = std::function<void(Job)>;

    CallGate(std::size_t limit, std::size_t hereLimit, Post post);
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    // Runs `call` on this thread now when it may (true), or does nothing
    // (false: post it instead).
    template <class Call>
    bool runHere(Call&& call) {
        if (!enterHere()) return false;
        const Place place(*this, true);
        call();
        return true;
    }
    // Runs `job` on a worker in its turn.
    void post(Job job);
    // Waits until no call runs or waits. A call that comes later never runs.
    void close();

private:
    // Hands the place back when its call ends, however it ends.
    class Place {
    public:
        Place(CallGate& gate, bool here) : gate_(gate), here_(here) {}
        ~Place() { gate_.leave(here_); }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

    private:
        CallGate& gate_;
        bool here_;
    };

    bool enterHere();
    // The place passes to the call that has waited longest, if any.
    void leave(bool here);
    void start(Job job);

    const std::size_t limit_;
    const std::size_t hereLimit_;
    const Post post_;
    std::mutex m_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    std::size_t runningHere_ = 0;
    std::deque<Job> waiting_;
    bool closed_ = false;
};

}  // namespace zan_pos::bridge

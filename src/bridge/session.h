#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/os/dialogs.h"

namespace zan_pos::bridge {

using SteadyClock = std::chrono::steady_clock;

// One page: its event stream, the operator boxes waiting for its answer, and
// the objects it created. A page that neither listens nor asks for a while
// has gone away; its session then closes.
class Session {
public:
    explicit Session(std::string id) : id_(std::move(id)), lastSeen_(SteadyClock::now()) {}

    const std::string& id() const { return id_; }

    // ---- events -----------------------------------------------------------
    // Queues an event (one JSON object) for the page.
    void post(std::string eventJson);

    // A new event stream replaces an older one. The stream starts with the
    // boxes still waiting for an answer. `wake` (which must not block) is
    // called whenever the stream has something to read or should end.
    std::uint64_t attachStream(std::function<void()> wake = {});
    void detachStream(std::uint64_t stream);
    // Waits up to `wait` for events and moves them into `out`. False when the
    // stream should end (the session closed or a newer stream took over).
    bool nextEvents(std::uint64_t stream, SteadyClock::duration wait, std::vector<std::string>& out);

    // ---- operator boxes ---------------------------------------------------
    // Sends the box to the page and waits for the answer. A page that goes
    // away leaves its box waiting: the same session coming back gets it
    // again. No answer when nobody answered within `timeout` or the session
    // closed.
    struct BoxOutcome {
        std::optional<int> answer;
        bool sessionClosed = false;
    };
    BoxOutcome ask(const platform::MessageBox& box, const std::string& objectId, SteadyClock::duration timeout);
    enum class AnswerResult { Accepted, UnknownDialog, NotAButton };
    AnswerResult answer(int dialogId, int answer);

    // ---- lifetime ---------------------------------------------------------
    void beginRequest();
    void endRequest();
    // No stream, no request under way, nothing heard for longer than `idle`.
    bool idle(SteadyClock::time_point now, SteadyClock::duration idle);
    // Ends the stream and every box still waiting; the objects go with the
    // session (the table drops them).
    void close();
    bool closed();

    void addObject(const std::string& id);
    void removeObject(const std::string& id);
    std::set<std::string> objects();

private:
    struct Queued {
        std::string json;
        int dialogId = 0;  // a box that is re-sent to a new stream
    };
    struct PendingBox {
        std::string eventJson;
        std::vector<int> answers;
        std::optional<int> answer;
    };
    static constexpr std::size_t kMaxQueued = 1000;

    void push(Queued q);

    const std::string id_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Queued> queue_;
    std::map<int, PendingBox> boxes_;
    int nextBox_ = 1;
    std::uint64_t stream_ = 0;  // the current stream; 0 before the first
    std::function<void()> wake_;  // of the current stream
    int streamsAttached_ = 0;
    int requests_ = 0;
    SteadyClock::time_point lastSeen_;
    bool closed_ = false;
    std::set<std::string> objects_;
};

}  // namespace zan_pos::bridge

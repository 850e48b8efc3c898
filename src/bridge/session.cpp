/*
 * Keeps a page's session state under one mutex: a queue of outgoing event JSON, the operator boxes
 * still waiting, the attached stream and the request count. Writers call push, which signals both
 * the condition variable (for nextEvents) and the current stream's wake callback. ask blocks its
 * calling thread until answer, close or the timeout releases it. A new stream replaces the old one
 * and has the open boxes queued first again.
 */
#include "bridge/session.h"

#include <algorithm>

#include "bridge/request_json.h"
#include "host/box_json.h"

namespace zan_pos::bridge {

namespace {

std::string boxEventJson(int id, const std::string& objectId, const platform::MessageBox& box) {
    return "{\"type\": \"dialog\", \"dialog\": " + std::to_string(id) + ", \"object\": " + quote(objectId) +
           ", " + host::boxJsonMembers(box) + "}";
}

std::string boxClosedJson(int id, int answer, bool answered) {
    return "{\"type\": \"dialogClosed\", \"dialog\": " + std::to_string(id) +
           ", \"answer\": " + std::to_string(answer) + ", \"answeredBy\": " +
           quote(answered ? "page" : "timeout") + "}";
}

}  // namespace

// Called with m_ held, so wake_ runs under the lock and must not block or re-enter the session.
void Session::push(Queued q) {
    // A page that stopped reading loses its oldest events, never a box that
    // still waits for it.
    while (queue_.size() >= kMaxQueued) {
        // Only plain events are dropped. When every queued entry is a box, the loop stops and the
        // queue may grow past kMaxQueued.
        auto oldest = std::find_if(queue_.begin(), queue_.end(), [](const Queued& e) { return e.dialogId == 0; });
        if (oldest == queue_.end()) break;
        queue_.erase(oldest);
    }
    queue_.push_back(std::move(q));
    cv_.notify_all();
    if (wake_) wake_();
}

void Session::post(std::string eventJson) {
    std::lock_guard lock(m_);
    if (!closed_) push({std::move(eventJson), 0});
}

std::uint64_t Session::attachStream(std::function<void()> wake) {
    std::lock_guard lock(m_);
    // The stream it replaces learns that it has ended.
    if (wake_) wake_();
    wake_ = std::move(wake);
    const std::uint64_t stream = ++stream_;
    ++streamsAttached_;
    // Boxes still open go first, whether or not an older stream sent them.
    std::erase_if(queue_, [](const Queued& e) { return e.dialogId != 0; });
    // Walking the boxes backwards while pushing to the front keeps ascending order. With boxes 2
    // and 5 open, the queue starts 2, 5.
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
        if (!it->second.answer) queue_.push_front({it->second.eventJson, it->first});
    cv_.notify_all();
    if (wake_) wake_();
    return stream;
}

void Session::detachStream(std::uint64_t stream) {
    std::lock_guard lock(m_);
    // A stale stream detaching must not clear the newer stream's callback, but it still counts as
    // one stream fewer.
    if (stream == stream_) wake_ = nullptr;
    --streamsAttached_;
    lastSeen_ = SteadyClock::now();
}

bool Session::nextEvents(std::uint64_t stream, SteadyClock::duration wait, std::vector<std::string>& out) {
    std::unique_lock lock(m_);
    // Returns true with nothing added when the wait times out on an empty queue.
    cv_.wait_for(lock, wait, [&] { return closed_ || stream != stream_ || !queue_.empty(); });
    if (closed_ || stream != stream_) return false;
    for (auto& e : queue_) out.push_back(std::move(e.json));
    queue_.clear();
    lastSeen_ = SteadyClock::now();
    return true;
}

Session::BoxOutcome Session::ask(const platform::MessageBox& box, const std::string& objectId,
                                 SteadyClock::duration timeout) {
    std::unique_lock lock(m_);
    if (closed_) return {std::nullopt, true};
    const int id = nextBox_++;
    PendingBox& pending = boxes_[id];
    pending.eventJson = boxEventJson(id, objectId, box);
    pending.answers = platform::answersOf(box.buttons);
    push({pending.eventJson, id});

    // The reference into boxes_ stays valid while waiting, because std::map nodes do not move on
    // insertion.
    cv_.wait_for(lock, timeout, [&] { return closed_ || pending.answer.has_value(); });
    // The session counts as closed only when no answer arrived. An answer given just before close
    // still wins.
    const BoxOutcome outcome{pending.answer, closed_ && !pending.answer};
    const std::optional<int> result = pending.answer;
    boxes_.erase(id);
    // A box event not yet sent is withdrawn, so a later stream never sees a box that has already
    // closed.
    std::erase_if(queue_, [id](const Queued& e) { return e.dialogId == id; });
    // Without an answer, the page is told the cautious answer for those buttons, with answeredBy
    // "timeout".
    if (!closed_) push({boxClosedJson(id, result.value_or(platform::cautiousAnswer(box.buttons)), result.has_value()), 0});
    return outcome;
}

Session::AnswerResult Session::answer(int dialogId, int answer) {
    std::lock_guard lock(m_);
    lastSeen_ = SteadyClock::now();
    auto it = boxes_.find(dialogId);
    // A box that is already answered is reported as unknown, so a second answer cannot replace the
    // first.
    if (it == boxes_.end() || it->second.answer) return AnswerResult::UnknownDialog;
    const auto& allowed = it->second.answers;
    if (std::find(allowed.begin(), allowed.end(), answer) == allowed.end()) return AnswerResult::NotAButton;
    it->second.answer = answer;
    cv_.notify_all();
    return AnswerResult::Accepted;
}

void Session::beginRequest() {
    std::lock_guard lock(m_);
    ++requests_;
    lastSeen_ = SteadyClock::now();
}

void Session::endRequest() {
    std::lock_guard lock(m_);
    --requests_;
    lastSeen_ = SteadyClock::now();
}

bool Session::idle(SteadyClock::time_point now, SteadyClock::duration idle) {
    std::lock_guard lock(m_);
    // lastSeen_ is refreshed by requests, reads, answers and detaching, so idleness counts from
    // the last of these.
    return streamsAttached_ == 0 && requests_ == 0 && now - lastSeen_ > idle;
}

void Session::close() {
    std::lock_guard lock(m_);
    closed_ = true;
    queue_.clear();
    cv_.notify_all();
    if (wake_) wake_();
}

bool Session::closed() {
    std::lock_guard lock(m_);
    return closed_;
}

void Session::addObject(const std::string& id) {
    std::lock_guard lock(m_);
    objects_.insert(id);
}

void Session::removeObject(const std::string& id) {
    std::lock_guard lock(m_);
    objects_.erase(id);
}

std::set<std::string> Session::objects() {
    std::lock_guard lock(m_);
    return objects_;
}

}  // namespace zan_pos::bridge

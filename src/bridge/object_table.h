#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/serial_queue.h"
#include "bridge/session.h"
#include "frame/object.h"

namespace zan_pos::bridge {

// The pages (sessions) and the objects they created. Every operation answers
// the JSON the page receives; an automation error is an answer like any
// other ({"error": {number, description, source}}). A request that names
// no live session or object raises HttpError 404.
class ObjectTable {
public:
    using Log = std::function<void(std::string_view)>;
    ObjectTable(Log log, bool verbose) : log_(std::move(log)), verbose_(verbose) {}

    std::shared_ptr<Session> openSession();
    std::shared_ptr<Session> session(const std::string& id);
    void closeSession(const std::string& id);

    std::string create(const std::string& sessionId, const std::string& progId);
    // {"result": R, "args": [...]}: the arguments after the call.
    std::string call(const std::string& objectId, const std::string& member, std::vector<Variant> args);
    std::string get(const std::string& objectId, const std::string& property);
    std::string set(const std::string& objectId, const std::string& property, Variant value);
    std::string release(const std::string& objectId);

    // Closes the sessions that have been idle longer than `idle` and drops
    // their objects. Returns how many closed.
    std::size_t expire(SteadyClock::time_point now, SteadyClock::duration idle);
    void closeAll();

private:
    struct Slot {
        std::string id;
        ObjectPtr object;
        std::weak_ptr<Session> session;
        SerialQueue queue;
        std::atomic<bool> released{false};
    };

    std::shared_ptr<Slot> slot(const std::string& id);
    // Runs `work` on the object in its turn, as a call of its page. `what`
    // names it in the log, and is only asked when there is one.
    std::string onObject(const std::string& objectId, const std::function<std::string()>& what,
                         const std::function<std::string(Object&)>& work);
    void dropSession(const std::shared_ptr<Session>& session);
    bool logging() const { return verbose_ && log_; }
    void note(const std::string& line) {
        if (logging()) log_(line);
    }

    Log log_;
    bool verbose_;
    std::mutex m_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;
    std::map<std::string, std::shared_ptr<Slot>> objects_;
};

}  // namespace zan_pos::bridge

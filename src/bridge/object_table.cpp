/*
 * Keeps the sessions and their objects in two maps, both guarded by m_, with ids built from random
 * tokens. create, call, get and set each find the session or object, mark the session busy through
 * RequestActivity, and wait for the object's SerialQueue turn. They then run the work under a
 * CallScope, so that message boxes reach the page, and under a LockedReader::Hold. Automation
 * errors become JSON answers, while an unknown session or object raises HttpError 404.
 * closeSession, expire and closeAll all end sessions through dropSession, which marks each object
 * released before removing it, so that calls still queued stop at their turn.
 */
#include "bridge/object_table.h"

#include "bridge/http_error.h"
#include "bridge/locked_reader.h"
#include "bridge/page_dialogs.h"
#include "bridge/request_json.h"
#include "frame/automation_error.h"
#include "frame/registry.h"
#include "host/call_by_name.h"
#include "host/json_output.h"
#include "platform/crypto/password_cipher.h"

namespace zan_pos::bridge {

namespace {

constexpr std::size_t kIdBytes = 12;

// Keeps the session alive while one of its requests is under way.
class RequestActivity {
public:
    // The destructor runs on every exit, including an HttpError thrown mid-request, so
    // beginRequest and endRequest always pair.
    explicit RequestActivity(Session& s) : s_(s) { s_.beginRequest(); }
    ~RequestActivity() { s_.endRequest(); }
    RequestActivity(const RequestActivity&) = delete;
    RequestActivity& operator=(const RequestActivity&) = delete;

private:
    Session& s_;
};

// For example: {"type": "event", "object": "o-…", "name": "Done", "args": [1]}.
std::string eventJson(const std::string& objectId, std::string_view event, const std::vector<Variant>& args) {
    return "{\"type\": \"event\", \"object\": " + quote(objectId) + ", \"name\": " + quote(event) +
           ", \"args\": " + host::jsonArray(args) + "}";
}

// countText(1) gives "1 argument"; countText(3) gives "3 arguments".
std::string countText(std::size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

}  // namespace

std::shared_ptr<Session> ObjectTable::openSession() {
    // The session is built outside the lock; only the map insert is guarded.
    auto s = std::make_shared<Session>("s-" + platform::randomToken(kIdBytes));
    std::lock_guard lock(m_);
    sessions_.emplace(s->id(), s);
    note("session " + s->id() + " opened");
    return s;
}

std::shared_ptr<Session> ObjectTable::session(const std::string& id) {
    std::lock_guard lock(m_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) throw HttpError(404, "no such session (closed or timed out)");
    return it->second;
}

void ObjectTable::dropSession(const std::shared_ptr<Session>& s) {
    // The caller holds m_.
    s->close();
    for (const auto& id : s->objects()) {
        auto it = objects_.find(id);
        if (it == objects_.end()) continue;
        // A call still running keeps its object until it returns; calls
        // waiting for their turn find it released.
        it->second->released = true;
        objects_.erase(it);
    }
    sessions_.erase(s->id());
}

void ObjectTable::closeSession(const std::string& id) {
    std::lock_guard lock(m_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) throw HttpError(404, "no such session (closed or timed out)");
    note("session " + id + " closed by its page");
    dropSession(it->second);
}

std::size_t ObjectTable::expire(SteadyClock::time_point now, SteadyClock::duration idle) {
    std::lock_guard lock(m_);
    std::vector<std::shared_ptr<Session>> gone;
    // The sessions are collected first, because dropSession erases from sessions_ and would
    // invalidate this loop's iterator.
    for (auto& [id, s] : sessions_)
        if (s->idle(now, idle)) gone.push_back(s);
    for (auto& s : gone) {
        note("session " + s->id() + " timed out");
        dropSession(s);
    }
    return gone.size();
}

void ObjectTable::closeAll() {
    std::lock_guard lock(m_);
    std::vector<std::shared_ptr<Session>> all;
    // The sessions are copied out for the same reason as in expire: dropSession erases from the
    // map being walked.
    for (auto& [id, s] : sessions_) all.push_back(s);
    for (auto& s : all) dropSession(s);
}

std::shared_ptr<ObjectTable::Slot> ObjectTable::slot(const std::string& id) {
    std::lock_guard lock(m_);
    auto it = objects_.find(id);
    if (it == objects_.end()) throw HttpError(404, "no such object (released or its page timed out)");
    return it->second;
}

std::string ObjectTable::create(const std::string& sessionId, const std::string& progId) {
    const std::shared_ptr<Session> s = session(sessionId);
    RequestActivity activity(*s);
    auto slot = std::make_shared<Slot>();
    slot->id = "o-" + platform::randomToken(kIdBytes);
    slot->session = s;
    try {
        // createObject runs outside m_ and before the slot is in objects_, so no other request can
        // reach the object yet. Boxes it shows go to this session.
        CallScope scope(s, slot->id);
        slot->object = createObject(progId);
    } catch (const AutomationError& e) {
        note("session " + sessionId + " create " + progId + ": error " + std::to_string(e.number()));
        // A failed create answers error JSON rather than throwing. The slot is never registered.
        return automationErrorJson(e);
    }
    // Events go to the page that owns the object, while it is there.
    std::weak_ptr<Session> owner = s;
    // The handler holds the session weakly, so an object's events do not keep a dropped session
    // alive; events that arrive after it is gone are not posted.
    slot->object->connectEvents([owner, id = slot->id](std::string_view event, std::vector<Variant>& args) {
        if (auto page = owner.lock()) page->post(eventJson(id, event, args));
    });
    const std::string className = slot->object->classInfo().name;
    {
        std::lock_guard lock(m_);
        // The session may have closed while createObject ran unlocked. Then the new object is not
        // registered and the request gets 404.
        if (s->closed()) throw HttpError(404, "no such session (closed or timed out)");
        objects_.emplace(slot->id, slot);
        s->addObject(slot->id);
    }
    note("session " + sessionId + " create " + progId + " -> " + slot->id);
    return "{\"object\": " + quote(slot->id) + ", \"class\": " + quote(className) + "}";
}

std::string ObjectTable::onObject(const std::string& objectId, const std::function<std::string()>& what,
                                  const std::function<std::string(Object&)>& work) {
    // The order matters. The lookup is locked; the session check comes next; the turn wait is
    // unlocked. released is checked again after the wait, because release or dropSession may have
    // run meanwhile.
    const std::shared_ptr<Slot> target = slot(objectId);
    const std::shared_ptr<Session> s = target->session.lock();
    if (!s || s->closed()) throw HttpError(404, "no such object (released or its page timed out)");
    RequestActivity activity(*s);
    const SerialQueue::Turn turn = target->queue.wait();
    if (target->released) throw HttpError(404, "no such object (released or its page timed out)");
    CallScope scope(s, objectId);
    // The reader stays with this call from its first reader call to its end.
    const LockedReader::Hold readerHold;
    try {
        std::string answer = work(*target->object);
        // what() is built only when logging, so call's argument count text costs nothing
        // otherwise.
        if (logging()) note(objectId + " " + what());
        return answer;
    } catch (const AutomationError& e) {
        // Only the number: a description may quote an argument.
        if (logging()) note(objectId + " " + what() + ": error " + std::to_string(e.number()));
        return automationErrorJson(e);
    }
}

std::string ObjectTable::call(const std::string& objectId, const std::string& member, std::vector<Variant> args) {
    // Argument values are never logged: some are pass phrases and tokens.
    const std::size_t count = args.size();
    const auto what = [&member, count] { return "call " + member + " (" + countText(count) + ")"; };
    return onObject(objectId, what, [&](Object& object) {
        // A pass phrase or token is not echoed back, not even to its page,
        // exactly as the command line shows it.
        const std::vector<bool> secret =
            host::secretArguments(host::targetOf(object, member, args.size()), args.size());
        std::vector<std::string> texts;
        // The string texts are taken before the call, because the answer reports the arguments as
        // they are after it. Non-string arguments contribute an empty text.
        for (const Variant& a : args) texts.push_back(a.type() == VarType::String ? a.text() : std::string());
        try {
            const Variant result = host::callByName(object, member, args);
            return host::jsonCallLine(result, args, secret);
        } catch (const AutomationError& e) {
            // The error is rethrown with secret argument texts removed from its description and
            // source; onObject then turns it into error JSON.
            throw AutomationError(e.number(), host::withoutSecrets(e.description(), texts, secret),
                                  host::withoutSecrets(e.source(), texts, secret));
        }
    });
}

std::string ObjectTable::get(const std::string& objectId, const std::string& property) {
    return onObject(objectId, [&property] { return "get " + property; }, [&](Object& object) {
        return "{\"result\": " + host::jsonValue(object.getProperty(property)) + "}";
    });
}

std::string ObjectTable::set(const std::string& objectId, const std::string& property, Variant value) {
    return onObject(objectId, [&property] { return "set " + property; }, [&](Object& object) {
        // The value is moved into the property; set always answers a null result.
        object.setProperty(property, std::move(value));
        return std::string("{\"result\": null}");
    });
}

std::string ObjectTable::release(const std::string& objectId) {
    const std::shared_ptr<Slot> target = slot(objectId);
    {
        // In its turn, after the calls that came before.
        const SerialQueue::Turn turn = target->queue.wait();
        target->released = true;
    }
    std::lock_guard lock(m_);
    objects_.erase(objectId);
    // The owning session may already be gone, in which case only the object entry is removed.
    if (auto s = target->session.lock()) s->removeObject(objectId);
    note(objectId + " released");
    return "{\"released\": true}";
}

}  // namespace zan_pos::bridge

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/session.h"
#include "platform/os/dialogs.h"

namespace zan_pos::bridge {

// Marks the calling thread as running a call for `session` on `objectId`
// for its lifetime, so that the boxes the call shows go to that page.
class CallScope {
public:
    CallScope(std::shared_ptr<Session> session, std::string objectId);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    static const CallScope* current();
    const std::shared_ptr<Session>& session() const { return session_; }
    const std::string& objectId() const { return objectId_; }

private:
    std::shared_ptr<Session> session_;
    std::string objectId_;
    const CallScope* outer_;
};

// The operator of a call made through the bridge is the page that made it:
// each box goes to that page's event stream and waits for its answer. A box
// nobody answers within the time-out gets the unattended answer (OK, or
// Cancel where there is one). A box shown outside a bridge call goes to the
// provider that was there before.
class PageDialogs final : public platform::Dialogs {
public:
    using Log = std::function<void(std::string_view)>;
    PageDialogs(std::shared_ptr<platform::Dialogs> outside, SteadyClock::duration timeout, Log log);
    int show(const platform::MessageBox& box) override;

private:
    std::shared_ptr<platform::Dialogs> outside_;
    SteadyClock::duration timeout_;
    Log log_;
};

}  // namespace zan_pos::bridge

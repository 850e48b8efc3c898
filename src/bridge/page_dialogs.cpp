/*
 * Routes message boxes. CallScope marks the current thread as serving one page's call, linking
 * back to any outer scope through outer_. PageDialogs::show sends a box to that scope's session
 * when a scope is active, and to the outside provider otherwise. A box sent to a page waits up to
 * timeout_; without an answer it takes cautiousAnswer for its buttons. Every box sent to a page is
 * logged on one line, together with how its answer came about.
 */
#include "bridge/page_dialogs.h"

namespace zan_pos::bridge {

namespace {

thread_local const CallScope* currentScope = nullptr;

// A box's text on one log line.
std::string oneLine(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CRLF pair counts as one break: "a\r\nb" becomes "a / b". A lone \r or \n also becomes
        // " / ".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += (text[i] == '\r' || text[i] == '\n') ? std::string(" / ") : std::string(1, text[i]);
    }
    return out;
}

}  // namespace

CallScope::CallScope(std::shared_ptr<Session> session, std::string objectId)
    : session_(std::move(session)), objectId_(std::move(objectId)), outer_(currentScope) {
    currentScope = this;
}

// Restoring outer_ lets nested scopes unwind in order, back to null outside any call.
CallScope::~CallScope() { currentScope = outer_; }

const CallScope* CallScope::current() { return currentScope; }

PageDialogs::PageDialogs(std::shared_ptr<platform::Dialogs> outside, SteadyClock::duration timeout, Log log)
    : outside_(std::move(outside)), timeout_(timeout), log_(std::move(log)) {}

int PageDialogs::show(const platform::MessageBox& box) {
    const CallScope* scope = CallScope::current();
    if (!scope) return outside_->show(box);
    const Session::BoxOutcome outcome = scope->session()->ask(box, scope->objectId(), timeout_);
    // Without an answer, the fallback depends only on the buttons, not on why the wait ended.
    const int result = outcome.answer.value_or(platform::cautiousAnswer(box.buttons));
    // The activity log cannot tell an operator's answer from this one; the
    // bridge's own log does.
    std::string how = " (page)";
    // The log tells the two unanswered cases apart: the session ending, or the time-out, given in
    // milliseconds (for example "after the box time-out of 60000 ms").
    if (!outcome.answer)
        how = outcome.sessionClosed ? " (unanswered) when its page's session ended"
                                    : " (unanswered) after the box time-out of " +
                                          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(timeout_).count()) +
                                          " ms, not by the operator";
    if (log_)
        log_("[dialog] " + oneLine(box.title) + " | " + oneLine(box.text) + " | " +
             std::string(platform::answerName(result)) + how);
    return result;
}

}  // namespace zan_pos::bridge

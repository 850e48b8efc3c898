#include "frame/diagnostics.h"

#include <atomic>
#include <mutex>

#include "frame/automation_error.h"
#include "frame/object.h"

namespace zan_pos::diagnostics {

namespace {

thread_local CallScope* innermost = nullptr;
// Every call running on this thread, outermost first: a nested call's
// failure may carry a secret its caller was given.
thread_local std::vector<const CallScope*> running;

std::mutex observerLock;
std::atomic<Recorder> recorder{nullptr};
Observer& observer() {
    static Observer o;
    return o;
}

constexpr std::string_view kMask = "***";

std::string masked(std::string text) {
    for (const CallScope* scope : running) {
        const auto& params = scope->member.params;
        for (std::size_t i = 0; i < params.size() && i < scope->args.size(); ++i) {
            if (!params[i].secret) continue;
            std::string secret;
            try {
                secret = scope->args[i].toText();
            } catch (const std::exception&) {
                continue;
            }
            if (secret.empty()) continue;
            for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kMask.size()))
                text.replace(at, secret.size(), kMask);
        }
    }
    return text;
}

// "zan_pos::ClsOctopus::mtdInitComm" from a compiler's full function
// signature: the words before the parameter list.
std::string functionName(std::string_view signature) {
    const std::size_t open = signature.find('(');
    std::string_view head = signature.substr(0, open);
    const std::size_t blank = head.rfind(' ');
    if (blank != std::string_view::npos) head.remove_prefix(blank + 1);
    return std::string(head);
}

TrappedFailure describeCurrent(std::source_location where) {
    TrappedFailure f;
    f.member = innermost ? innermost->cls.name + "." + innermost->member.name : functionName(where.function_name());
    try {
        throw;
    } catch (const AutomationError& e) {
        f.number = e.number();
        f.description = e.description();
    } catch (const std::exception& e) {
        f.description = e.what();
    } catch (...) {
        f.description = "unknown failure";
    }
    f.description = masked(std::move(f.description));
    return f;
}

}  // namespace

void reportTrapped(std::source_location where) noexcept {
    try {
        const TrappedFailure failure = describeCurrent(where);
        {
            std::lock_guard lock(observerLock);
            if (observer()) observer()(failure);
        }
        if (const Recorder record = recorder.load()) record(failure);
    } catch (...) {
        // Describing the failure ran out of memory: nothing more can be said.
    }
}

void setObserver(Observer o) {
    std::lock_guard lock(observerLock);
    observer() = std::move(o);
}

void setRecorder(Recorder r) noexcept {
    recorder.store(r);
}

CallScope::CallScope(const ClassInfo& c, const MemberInfo& m, const std::vector<Variant>& a) noexcept
    : cls(c), member(m), args(a), outer_(innermost) {
    innermost = this;
    try {
        running.push_back(this);
    } catch (...) {
        // Out of memory: the call goes on, though its secret arguments are
        // then not masked in a diagnostics line.
    }
}

CallScope::~CallScope() {
    innermost = outer_;
    if (!running.empty() && running.back() == this) running.pop_back();
}

}  // namespace zan_pos::diagnostics

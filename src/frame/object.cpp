/*
 * Runs late-bound calls. A name is resolved to a MemberInfo, the passed arguments are converted
 * and missing optional ones are filled with defaults, and the member then runs inside a
 * diagnostics CallScope. By-reference results are copied back into the caller's vector.
 * getProperty and setProperty look up only their own member kind. Event handlers are kept in a map
 * keyed by cookie and are called in cookie order.
 */
#include "frame/object.h"

#include "frame/automation_error.h"
#include "frame/diagnostics.h"
#include "frame/text.h"

namespace zan_pos {

std::size_t MemberInfo::requiredCount() const {
    std::size_t n = 0;
    for (const auto& p : params)
        if (!p.optional) ++n;
    return n;
}

// Returns the first match in registration order. Matching ignores case, so a later member whose
// name differs only in case is never reached.
const MemberInfo* ClassInfo::findMember(std::string_view member, MemberKind kind) const {
    for (const auto& m : members)
        if (m.kind == kind && equalsNoCase(m.name, member)) return &m;
    return nullptr;
}

// With no arguments a property read wins. Otherwise the method wins, and a property read found
// last with arguments is then rejected by call with error 450.
const MemberInfo* ClassInfo::resolve(std::string_view member, std::size_t argumentCount) const {
    if (argumentCount == 0)
        if (const MemberInfo* get = findMember(member, MemberKind::PropertyGet)) return get;
    if (const MemberInfo* method = findMember(member, MemberKind::Method)) return method;
    return findMember(member, MemberKind::PropertyGet);
}

Variant Object::call(const MemberInfo& member, std::vector<Variant>& args) {
    const std::size_t passed = args.size();
    // Too many arguments are rejected before any conversion or call.
    if (passed > member.params.size()) err::raise(err::kWrongArgumentCount, member.name);

    std::vector<Variant> full;
    full.reserve(member.params.size());
    for (std::size_t i = 0; i < member.params.size(); ++i) {
        const ParamInfo& p = member.params[i];
        // Arguments are positional: passed ones are converted to the declared type, trailing
        // missing ones get their default, and a missing required one raises 449.
        if (i < passed) {
            full.push_back(args[i].convertTo(p.type));
        } else if (p.optional) {
            full.push_back(p.defaultValue);
        } else {
            err::raise(err::kArgumentNotOptional, p.name);
        }
    }

    // The scope is opened over the completed, converted arguments, so secret values are masked in
    // the form the member received. It closes even when the member throws.
    const diagnostics::CallScope scope(classInfo(), member, full);
    Variant result = member.call(*this, full);

    // Only positions the caller passed are written back; filled-in defaults never reach it, and
    // the caller's vector keeps its size.
    for (std::size_t i = 0; i < passed; ++i)
        if (member.params[i].byRef) args[i] = std::move(full[i]);
    return result;
}

Variant Object::invoke(std::string_view member, std::vector<Variant>& args) {
    const MemberInfo* m = classInfo().resolve(member, args.size());
    // Property writes are excluded here; they are reached only through setProperty.
    if (!m || m->kind == MemberKind::PropertyPut) err::raise(err::kMemberNotSupported, member);
    return call(*m, args);
}

Variant Object::invoke(std::string_view member, std::vector<Variant>&& args) {
    // The rvalue overload moves the arguments into a local so the lvalue overload can write back
    // into it; those written-back values are then discarded.
    std::vector<Variant> local = std::move(args);
    return invoke(member, local);
}

Variant Object::getProperty(std::string_view name) {
    const MemberInfo* m = classInfo().findMember(name, MemberKind::PropertyGet);
    if (!m) err::raise(err::kMemberNotSupported, name);
    std::vector<Variant> none;
    return call(*m, none);
}

void Object::setProperty(std::string_view name, Variant value) {
    const MemberInfo* m = classInfo().findMember(name, MemberKind::PropertyPut);
    if (!m) err::raise(err::kMemberNotSupported, name);
    std::vector<Variant> args{std::move(value)};
    call(*m, args);
}

int Object::connectEvents(EventHandler handler) {
    // Cookies count up from 1 and are not reused within one object, so a stale cookie never
    // removes a newer handler.
    const int cookie = nextCookie_++;
    handlers_.emplace(cookie, std::move(handler));
    return cookie;
}

void Object::disconnectEvents(int cookie) { handlers_.erase(cookie); }

void Object::raiseEvent(std::string_view event, std::vector<Variant>& args) {
    // A handler may disconnect itself while it runs: walk a snapshot.
    const auto snapshot = handlers_;
    // Because the loop walks a copy, a handler connected during the loop is not called this round,
    // and one disconnected during it still is. Every handler shares args, so a change one makes is
    // seen by the next.
    for (const auto& [cookie, handler] : snapshot) handler(event, args);
}

}  // namespace zan_pos

/*
 * Routes a late-bound call by name. targetOf picks the member that the name and the argument count
 * reach, convertArguments brings each argument to that member's parameter type, and callByName
 * then writes a property or invokes. secretArguments and withoutSecrets use the same target to
 * mask the texts of secret arguments in what a host shows.
 */
#include "host/call_by_name.h"

#include "host/json_output.h"

namespace zan_pos::host {

const MemberInfo* targetOf(const Object& object, std::string_view member, std::size_t argumentCount) {
    const ClassInfo& info = object.classInfo();
    const MemberInfo* method = info.findMember(member, MemberKind::Method);
    const MemberInfo* put = info.findMember(member, MemberKind::PropertyPut);
    // A one-argument call to a name with no method but a writable property becomes a write;
    // otherwise ClassInfo::resolve chooses by name and count.
    if (!method && put && argumentCount == 1) return put;
    return info.resolve(member, argumentCount);
}

void convertArguments(const MemberInfo* member, std::vector<Variant>& args) {
    // With no target, the arguments stay unconverted and Object::invoke decides.
    if (!member) return;
    for (std::size_t i = 0; i < args.size() && i < member->params.size(); ++i)
        args[i] = args[i].convertTo(member->params[i].type);
}

Variant callByName(Object& object, std::string_view member, std::vector<Variant>& args) {
    const MemberInfo* target = targetOf(object, member, args.size());
    convertArguments(target, args);
    if (target && target->kind == MemberKind::PropertyPut) {
        object.setProperty(member, args[0]);
        // A property write has no result, so the call gives Empty.
        return Variant();
    }
    return object.invoke(member, args);
}

std::vector<bool> secretArguments(const MemberInfo* target, std::size_t count) {
    std::vector<bool> secret(count, false);
    for (std::size_t i = 0; target && i < count && i < target->params.size(); ++i)
        secret[i] = target->params[i].secret;
    return secret;
}

std::string withoutSecrets(std::string text, const std::vector<std::string>& argumentTexts,
                           const std::vector<bool>& secret) {
    const std::string_view mask = kMaskedArgument;
    for (std::size_t i = 0; i < argumentTexts.size() && i < secret.size(); ++i) {
        const std::string& a = argumentTexts[i];
        // An empty text is skipped: find would match it at every position and the loop would never
        // end.
        if (!secret[i] || a.empty()) continue;
        // The search resumes after the inserted mask, so a secret that occurs inside the mask,
        // such as "*", is not found again within it.
        for (auto at = text.find(a); at != std::string::npos; at = text.find(a, at + mask.size()))
            text.replace(at, a.size(), mask);
    }
    return text;
}

}  // namespace zan_pos::host

#include "host/call_by_name.h"

namespace zan_pos::host {

void convertArguments(const MemberInfo* member, std::vector<Variant>& args) {
    if (!member) return;
    for (std::size_t i = 0; i < args.size() && i < member->params.size(); ++i)
        args[i] = args[i].convertTo(member->params[i].type);
}

Variant callByName(Object& object, std::string_view member, std::vector<Variant>& args) {
    const ClassInfo& info = object.classInfo();
    const MemberInfo* method = info.findMember(member, MemberKind::Method);
    const MemberInfo* put = info.findMember(member, MemberKind::PropertyPut);
    if (!method && put && args.size() == 1) {
        convertArguments(put, args);
        object.setProperty(member, args[0]);
        return Variant();
    }
    convertArguments(info.resolve(member, args.size()), args);
    return object.invoke(member, args);
}

}  // namespace zan_pos::host

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/variant.h"

namespace zan_pos {

class Object;

enum class MemberKind { Method, PropertyGet, PropertyPut };

struct ParamInfo {
    std::string name;
    VarType type = VarType::Variant;
    bool byRef = false;     // the member writes the value back to the caller
    bool optional = false;
    Variant defaultValue;   // what a missing optional argument receives
    bool secret = false;    // carries a password, pass phrase or token: never shown
};

// True for a parameter whose name says it carries a secret (see
// secret_parameters.cpp); ClassBuilder marks such parameters.
bool isSecretParameter(std::string_view name);

struct MemberInfo {
    std::string name;
    MemberKind kind = MemberKind::Method;
    std::vector<ParamInfo> params;
    VarType result = VarType::Empty;
    // Never waits: touches no device, file, network or operator, so a host
    // may call it without giving up a lock its other threads need.
    bool quick = false;
    // Receives the arguments already completed with defaults and converted to
    // the declared types; writes by-reference results back into them.
    std::function<Variant(Object&, std::vector<Variant>&)> call;

    std::size_t requiredCount() const;
};

struct EventInfo {
    std::string name;
    std::vector<ParamInfo> params;
};

// A named set of constants the type library publishes beside a class.
struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, std::int32_t>> values;
};

// Everything a late-bound caller can learn about a class.
struct ClassInfo {
    std::string name;        // "clsOctopus"
    std::string progId;      // "ZAN_POS.clsOctopus"
    std::string classId;     // fixed for ever
    std::string interfaceId; // of the dispatch interface "_clsOctopus"
    std::string eventInterfaceId;  // of "__clsFTP"; empty for classes without events
    std::vector<MemberInfo> members;
    std::vector<EventInfo> events;
    std::vector<EnumInfo> enums;
    std::function<std::shared_ptr<Object>()> factory;

    std::string interfaceName() const { return "_" + name; }

    // Case-insensitive look-up; nullptr when the class has no such member.
    const MemberInfo* findMember(std::string_view name, MemberKind kind) const;
    // The member a call by name reaches: a property read when there are no
    // arguments and the class has one, the method otherwise.
    const MemberInfo* resolve(std::string_view name, std::size_t argumentCount) const;
};

// Receives the events an object raises: name and arguments, which the
// handler may change (by-reference event parameters).
using EventHandler = std::function<void(std::string_view event, std::vector<Variant>& args)>;

// Base of every automation class.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    virtual const ClassInfo& classInfo() const = 0;

    // Late-bound call by member name (case-insensitive). Missing optional
    // arguments take their published defaults; each argument is converted to
    // the declared type; by-reference arguments the caller passed are written
    // back into `args`. Raises AutomationError 438 for an unknown member, 449
    // for a missing required argument, 450 for too many.
    Variant invoke(std::string_view member, std::vector<Variant>& args);
    Variant invoke(std::string_view member, std::vector<Variant>&& args = {});

    // The same for a member already looked up: one of classInfo().members
    // (a property write takes its value as the one argument).
    Variant call(const MemberInfo& member, std::vector<Variant>& args);

    Variant getProperty(std::string_view name);
    void setProperty(std::string_view name, Variant value);

    // Event connections; the returned cookie undoes the connection.
    int connectEvents(EventHandler handler);
    void disconnectEvents(int cookie);

protected:
    void raiseEvent(std::string_view event, std::vector<Variant>& args);

private:
    std::map<int, EventHandler> handlers_;
    int nextCookie_ = 1;
};

}  // namespace zan_pos

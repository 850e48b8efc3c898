#pragma once

// How a host turns "member name + arguments" into a late-bound call, the
// same way for every host: each argument becomes its parameter's declared
// type, and a name that is only a writable property is written when given
// one argument.

#include <string_view>
#include <vector>

#include "frame/object.h"

namespace zan_pos::host {

// Converts each argument to the declared type of its parameter (arguments
// beyond the parameter list stay as they are, for the call to refuse).
void convertArguments(const MemberInfo* member, std::vector<Variant>& args);

// Calls `member` on `object`. A method or readable property is invoked; a
// name that is only a writable property is written when given exactly one
// argument. `args` holds every argument's value after the call, so
// by-reference write-backs show. Raises AutomationError like Object::invoke.
Variant callByName(Object& object, std::string_view member, std::vector<Variant>& args);

}  // namespace zan_pos::host

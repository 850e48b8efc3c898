#pragma once

// How a host turns "member name + arguments" into a late-bound call, the
// same way for every host: each argument becomes its parameter's declared
// type, and a name that is only a writable property is written when given
// one argument. Arguments of parameters that carry a secret are masked in
// whatever the host shows.

#include <string>
#include <string_view>
#include <vector>

#include "frame/object.h"

namespace zan_pos::host {

// The member a call by name with `argumentCount` arguments reaches: the
// property write when the class has no method of that name and one
// argument is given; nullptr when there is none.
const MemberInfo* targetOf(const Object& object, std::string_view member, std::size_t argumentCount);

// Converts each argument to the declared type of its parameter (arguments
// beyond the parameter list stay as they are, for the call to refuse).
void convertArguments(const MemberInfo* member, std::vector<Variant>& args);

// Calls `member` on `object` (see targetOf). `args` holds every argument's
// value after the call, so by-reference write-backs show. Raises
// AutomationError like Object::invoke.
Variant callByName(Object& object, std::string_view member, std::vector<Variant>& args);

// Which of `count` arguments carry a secret, by their parameters.
std::vector<bool> secretArguments(const MemberInfo* target, std::size_t count);

// `text` with the text of every secret argument replaced by "***".
std::string withoutSecrets(std::string text, const std::vector<std::string>& argumentTexts,
                           const std::vector<bool>& secret);

}  // namespace zan_pos::host

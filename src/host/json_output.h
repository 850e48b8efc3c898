#pragma once

// What every host of the component (the command line, the web bridge) shows
// of a call: its result and arguments as text or JSON.

#include <string>
#include <vector>

#include "frame/variant.h"

namespace zan_pos::host {

// A result in the default text conversion (Booleans True/False, numbers in
// decimal, empty as empty text); Null and objects get a readable word.
std::string displayText(const Variant& v);

// One value as JSON: texts as JSON strings, numbers as numbers (null when
// not finite), Booleans as true/false, empty and Null as null, an object as
// the string of its displayText.
std::string jsonValue(const Variant& v);

// [A1, A2, ...]: each value as jsonValue writes it (the arguments of an event).
std::string jsonArray(const std::vector<Variant>& values);

// What stands in output for an argument that carries a secret.
inline constexpr const char* kMaskedArgument = "***";

// {"result": R, "args": [A1, A2, ...]}: texts as JSON strings, numbers as
// numbers, Booleans as true/false, empty and Null as null; an argument marked
// in `secret` as "***".
std::string jsonCallLine(const Variant& result, const std::vector<Variant>& args,
                         const std::vector<bool>& secret = {});

}  // namespace zan_pos::host

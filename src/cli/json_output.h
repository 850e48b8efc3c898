#pragma once

#include <string>
#include <vector>

#include "frame/variant.h"

namespace zan_pos::cli {

// A result in the default text conversion (Booleans True/False, numbers in
// decimal, empty as empty text); Null and objects get a readable word.
std::string displayText(const Variant& v);

// What stands in output for an argument that carries a secret.
inline constexpr const char* kMaskedArgument = "***";

// {"result": R, "args": [A1, A2, ...]}: texts as JSON strings, numbers as
// numbers, Booleans as true/false, empty and Null as null; an argument marked
// in `secret` as "***".
std::string jsonCallLine(const Variant& result, const std::vector<Variant>& args,
                         const std::vector<bool>& secret = {});

}  // namespace zan_pos::cli

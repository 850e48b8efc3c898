#pragma once

#include <string>
#include <vector>

#include "frame/variant.h"

namespace zan_pos::cli {

// A result in the default text conversion (Booleans True/False, numbers in
// decimal, empty as empty text); Null and objects get a readable word.
std::string displayText(const Variant& v);

// {"result": R, "args": [A1, A2, ...]}: texts as JSON strings, numbers as
// numbers, Booleans as true/false, empty and Null as null.
std::string jsonCallLine(const Variant& result, const std::vector<Variant>& args);

}  // namespace zan_pos::cli

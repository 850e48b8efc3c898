#pragma once

// How a host turns the JSON values a caller sends (the bridge's requests,
// the C interface's argument arrays) into the values of a call.

#include <nlohmann/json.hpp>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "frame/variant.h"

namespace zan_pos::host {

// One argument: texts, numbers (whole numbers that fit 32 bits as 32-bit
// integers, others as doubles), Booleans and null (the empty value).
// Nothing for arrays and objects, which do not cross the automation
// interface.
std::optional<Variant> variantOfJson(const nlohmann::json& value);

// A whole number as an argument: 32 bits where it fits, a double beyond.
Variant variantOfWholeNumber(std::int64_t number);

// What is wrong with an argument that variantOfJson refuses.
inline constexpr std::string_view kArgumentKinds = "arguments are texts, numbers, Booleans or null";

// A JSON array of arguments, e.g. [5, 45, 0, 100]; empty text for none.
// Raises AutomationError 5 (invalid procedure call or argument) naming what
// is wrong when the text is not such an array.
std::vector<Variant> argumentsOfJson(std::string_view arrayText);

// One value as JSON text ("\"CHI\"", 3, true, null); AutomationError 5 as
// above when it is not one.
Variant valueOfJson(std::string_view valueText);

}  // namespace zan_pos::host

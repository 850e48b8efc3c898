#pragma once

// The JSON of the bridge's requests and answers.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "frame/automation_error.h"
#include "frame/variant.h"

namespace zan_pos::bridge {

// A request body: one JSON object nested at most `maxDepth` levels deep.
// Throws HttpError 400 with a description of what is wrong.
nlohmann::json parseRequest(std::string_view body, int maxDepth);

// A text member of the request; HttpError 400 when missing or not a text.
std::string textMember(const nlohmann::json& request, std::string_view name);

// An argument: texts, numbers (whole numbers that fit 32 bits as 32-bit
// integers), Booleans and null (the empty value). HttpError 400 for arrays
// and objects, which do not cross the automation interface.
Variant toVariant(const nlohmann::json& value);

// A JSON string of `text`; bytes that are not UTF-8 become U+FFFD.
std::string quote(std::string_view text);

// {"error": {"number": N, "description": "...", "source": "..."}}
std::string automationErrorJson(const AutomationError& e);
// {"error": {"status": S, "description": "..."}}
std::string httpErrorJson(int status, std::string_view description);

}  // namespace zan_pos::bridge

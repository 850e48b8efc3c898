#pragma once

#include <string_view>

#include "json/json_document.h"

namespace zan_pos::json {

// Containers nested deeper than this end like any other parse failure: the
// enclosing container stops and keeps what it read. It keeps the parser's
// recursion far from the end of the stack.
inline constexpr int kMaxDepth = 1000;

// Parses lenient JSON text. Returns nullptr when the first significant
// character is neither "{" nor "["; otherwise the document, which after any
// failure inside the text holds the partial tree read up to that point.
// Never throws for any input (only for lack of memory).
DocumentPtr parseDocument(std::string_view text);

}  // namespace zan_pos::json

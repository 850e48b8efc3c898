#pragma once

#include <string>

#include "json/json_document.h"
#include "json/out_buffer.h"

namespace zan_pos::json {

// Writes a node as JSON text with no blank space: names unescaped, text
// through the document escaper, numbers in their default text form (a whole
// double beyond the 32-bit range gains ".0" so that it reads back), an unset
// value as nothing at all.
void writeNode(OutBuffer& out, const Node& node);

std::string writeDocument(const Node& root, std::size_t expectedSize = 0);

}  // namespace zan_pos::json

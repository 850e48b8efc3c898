#pragma once

// How the queries reach into a document, and the failures they raise on the
// way: the kinds of node each step needs and the default text conversion.

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/variant.h"
#include "json/json_document.h"
#include "json/out_buffer.h"

namespace zan_pos::json {

// The member of that name; a missing one is created with an unset value.
// Raises Object required (424) when the node is no container, and Invalid
// procedure call (5) for a name asked of an array.
Node& member(Document& doc, Node& object, std::string_view name);

// Element `position` (from 1) of an array. Raises Subscript out of range (9)
// outside the array, 424 when the node is no container, 5 for a position
// asked of an object.
Node& element(Node& array, std::int32_t position);

// Members or elements; 424 for anything else, Overflow (6) above 32767.
std::int16_t countOf(const Node& node);

// Whether an object root has a member of exactly that name; an array root
// raises 438 (it has no names to test), anything else 424.
bool hasMember(const Node& root, std::string_view name);

Node& requireObject(Node& node);

// The default text conversion: text unchanged, integer decimal, double in
// its shortest form, True/False, unset as empty. Null raises Invalid use of
// Null (94), an object or array Type mismatch (13).
std::string textOf(const Node& node);

// A value handed in by a caller, written as toString writes it.
void writeVariant(OutBuffer& out, const Variant& value);

}  // namespace zan_pos::json

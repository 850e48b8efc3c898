/*
 * Loads one JSON text into its own separately created object and answers each query by calling
 * that object's methods by name. Each result variant is converted to the C++ type the query
 * returns.
 */
#include "printing/json_section.h"

#include "frame/registry.h"

namespace zan_pos {

namespace {
constexpr std::string_view kJsonProgId = "ZAN_POS.clsJSON";
}

// The text is parsed once, here, so every later query reads the same loaded content. The three
// empty variants fill the call's remaining arguments.
JsonSection::JsonSection(std::string_view text) : json_(createObject(kJsonProgId)) {
    std::vector<Variant> args{Variant(text), Variant(), Variant(), Variant()};
    json_->invoke("mtdStringToJSON", args);
}

bool JsonSection::has(std::string_view member) {
    // Only the exact text "True" counts as present, so any other answer, such as "true" or empty
    // text, yields false.
    return json_->invoke("mtdIsExist", {Variant(member)}).toText() == "True";
}

std::int16_t JsonSection::count(std::string_view member) {
    return json_->invoke("mtdCount", {Variant(member)}).toI2();
}

std::string JsonSection::field(std::int16_t record, std::string_view name, std::string_view member) {
    return json_->invoke("mtdGetChild", {Variant(record), Variant(name), Variant(true), Variant(member)}).toText();
}

}  // namespace zan_pos

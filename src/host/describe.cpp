/*
 * Renders registered classes for people and pages. describeText writes each member, event and
 * enumeration as a declaration in the automation language, and classesJson gives the same facts as
 * JSON. didYouMean compares a mistyped name against candidates such as progIds() or memberNames()
 * by edit distance, ignoring case, and suggests the nearest only when it is close.
 */
#include "host/describe.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "frame/registry.h"
#include "host/json_output.h"

namespace zan_pos::host {

namespace {

// The JSON kind of a member; an unknown kind reads as method.
std::string_view kindName(MemberKind kind) {
    switch (kind) {
        case MemberKind::Method: return "method";
        case MemberKind::PropertyGet: return "get";
        case MemberKind::PropertyPut: return "put";
    }
    return "method";
}

std::string defaultText(const ParamInfo& p) {
    const std::string text = displayText(p.defaultValue);
    // String defaults are wrapped in double quotes; defaults of other types show as displayText
    // gives them.
    return p.type == VarType::String ? "\"" + text + "\"" : text;
}

std::string paramText(const ParamInfo& p) {
    std::string s;
    // Gives e.g. ByRef strErrorCode As String, with Optional in front and " = default" behind for
    // an optional parameter.
    if (p.optional) s += "Optional ";
    s += p.byRef ? "ByRef " : "ByVal ";
    s += p.name + " As " + std::string(varTypeName(p.type));
    if (p.optional) s += " = " + defaultText(p);
    return s;
}

std::string paramList(const std::vector<ParamInfo>& params) {
    std::string s = "(";
    for (std::size_t i = 0; i < params.size(); ++i) s += (i ? ", " : "") + paramText(params[i]);
    return s + ")";
}

std::string memberText(const MemberInfo& m) {
    switch (m.kind) {
        case MemberKind::PropertyGet:
            // A getter is shown with empty parentheses, whatever its params hold.
            return "Property Get " + m.name + "() As " + std::string(varTypeName(m.result));
        case MemberKind::PropertyPut:
            // A writer has no result, so it is shown as a Property Let with its parameter list.
            return "Property Let " + m.name + paramList(m.params);
        case MemberKind::Method:
            // A method whose result is Empty returns nothing and reads as a Sub; any other is a
            // Function with its result type.
            if (m.result == VarType::Empty) return "Sub " + m.name + paramList(m.params);
            return "Function " + m.name + paramList(m.params) + " As " + std::string(varTypeName(m.result));
    }
    return m.name;
}

nlohmann::json paramsJson(const std::vector<ParamInfo>& params) {
    nlohmann::json list = nlohmann::json::array();
    for (const ParamInfo& p : params) {
        nlohmann::json one = {{"name", p.name},
                              {"type", std::string(varTypeName(p.type))},
                              {"byRef", p.byRef},
                              {"optional", p.optional}};
        // jsonValue gives JSON text, and parsing it back nests the default as a JSON value, so a
        // number stays a number rather than a quoted string.
        if (p.optional) one["default"] = nlohmann::json::parse(jsonValue(p.defaultValue));
        list.push_back(std::move(one));
    }
    return list;
}

nlohmann::json classJson(const ClassInfo& info) {
    nlohmann::json members = nlohmann::json::array();
    for (const MemberInfo& m : info.members)
        members.push_back({{"name", m.name},
                           {"kind", std::string(kindName(m.kind))},
                           {"params", paramsJson(m.params)},
                           {"result", std::string(varTypeName(m.result))}});
    nlohmann::json events = nlohmann::json::array();
    for (const EventInfo& e : info.events) events.push_back({{"name", e.name}, {"params", paramsJson(e.params)}});
    nlohmann::json enums = nlohmann::json::array();
    for (const EnumInfo& e : info.enums) {
        nlohmann::json values = nlohmann::json::object();
        for (const auto& [name, value] : e.values) values[name] = value;
        enums.push_back({{"name", e.name}, {"values", values}});
    }
    // The keys come out in nlohmann::json's sorted order, not in the order written here.
    return {{"progId", info.progId}, {"name", info.name}, {"interface", info.interfaceName()},
            {"members", members},    {"events", events},  {"enums", enums}};
}

std::string folded(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Levenshtein distance kept in one row: after pass i, row[j] holds the edits between the first i
// characters of a and the first j of b, and diagonal carries the previous row's value at j-1
// before it is overwritten. "clsclub" against "clsclb" gives 1.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of a deletion, an insertion, or a substitution that costs nothing when
            // the characters match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string describeText(const ClassInfo& info) {
    std::string out = info.progId + " (interface " + info.interfaceName() + ")\n";
    for (const MemberInfo& m : info.members) out += "  " + memberText(m) + "\n";
    for (const EventInfo& e : info.events) out += "  Event " + e.name + paramList(e.params) + "\n";
    for (const EnumInfo& e : info.enums) {
        out += "  Enum " + e.name + "\n";
        for (const auto& [name, value] : e.values) out += "    " + name + " = " + std::to_string(value) + "\n";
    }
    return out;
}

std::string classesJson(const ClassInfo* info) {
    nlohmann::json classes = nlohmann::json::array();
    if (info) classes.push_back(classJson(*info));
    else
        for (const ClassInfo* c : Registry::instance().classes()) classes.push_back(classJson(*c));
    // The replace handler turns invalid UTF-8 in names into U+FFFD instead of throwing.
    return nlohmann::json{{"classes", classes}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string didYouMean(std::string_view wrong, const std::vector<std::string>& candidates) {
    const std::string w = folded(wrong);
    const std::string* best = nullptr;
    std::size_t bestDistance = 0;
    for (const std::string& c : candidates) {
        const std::size_t d = editDistance(w, folded(c));
        // Strictly smaller, so among equally near candidates the first one listed wins.
        if (!best || d < bestDistance) {
            best = &c;
            bestDistance = d;
        }
    }
    // Near enough to be a slip of the keyboard, not just another name.
    if (!best || bestDistance == 0 || bestDistance > std::max<std::size_t>(2, w.size() / 3)) return {};
    return "did you mean " + *best + "?";
}

std::vector<std::string> progIds() {
    std::vector<std::string> ids;
    // In registration order, as the registry holds them.
    for (const ClassInfo* c : Registry::instance().classes()) ids.push_back(c->progId);
    return ids;
}

std::vector<std::string> memberNames(const ClassInfo& info) {
    std::vector<std::string> names;
    for (const MemberInfo& m : info.members)
        if (std::find(names.begin(), names.end(), m.name) == names.end()) names.push_back(m.name);
    return names;
}

}  // namespace zan_pos::host

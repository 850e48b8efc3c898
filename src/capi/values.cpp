// Calls by member id with the values in structs: what a language binding
// uses for every call, with no JSON to compose and read on either side.
// The answer lives in storage of the calling thread, so a binding reads it
// in place and nothing is handed out to be given back.

#include <string>
#include <vector>

#include "capi/c_object.h"
#include "frame/automation_error.h"
#include "host/call_by_name.h"
#include "host/json_arguments.h"
#include "host/json_output.h"

namespace zan_pos::capi {

namespace {

MemberKind kindOf(std::int32_t kind) {
    switch (kind) {
        case ZAN_POS_METHOD: return MemberKind::Method;
        case ZAN_POS_PROPERTY_GET: return MemberKind::PropertyGet;
        case ZAN_POS_PROPERTY_PUT: return MemberKind::PropertyPut;
        default: err::raise(err::kInvalidProcedureCall, "kind " + std::to_string(kind) + " is not a member kind");
    }
}

Variant variantOf(const zan_pos_value& v, std::int32_t index) {
    switch (v.type) {
        case ZAN_POS_EMPTY: return Variant();
        case ZAN_POS_NULL: return Variant::null();
        case ZAN_POS_BOOLEAN: return Variant(v.integer != 0);
        case ZAN_POS_INTEGER: return host::variantOfWholeNumber(v.integer);
        case ZAN_POS_NUMBER: return Variant(v.number);
        case ZAN_POS_TEXT:
            if (!v.text && v.length) break;
            return Variant(std::string(v.text ? v.text : "", v.length));
        default: break;
    }
    err::raise(err::kInvalidProcedureCall,
               "argument " + std::to_string(index + 1) + ": " + std::string(host::kArgumentKinds));
}

// Everything the answer of one thread points into.
struct ThreadAnswer {
    zan_pos_answer answer{};
    Variant result;
    std::vector<Variant> args;
    std::vector<zan_pos_value> values;
    std::vector<std::string> texts;  // values shown as text that are not texts themselves
    std::string description;
    std::string source;

    zan_pos_value valueOf(const Variant& v, std::string& text) {
        zan_pos_value out{};
        switch (v.type()) {
            case VarType::Empty: out.type = ZAN_POS_EMPTY; return out;
            case VarType::Null: out.type = ZAN_POS_NULL; return out;
            case VarType::Bool: out.type = ZAN_POS_BOOLEAN; out.integer = v.toBool() ? 1 : 0; return out;
            case VarType::I2:
            case VarType::I4: out.type = ZAN_POS_INTEGER; out.integer = v.toI4(); return out;
            case VarType::Double: out.type = ZAN_POS_NUMBER; out.number = v.toDouble(); return out;
            case VarType::String: return textValue(v.text());
            default: text = host::displayText(v); return textValue(text);
        }
    }

    static zan_pos_value textValue(const std::string& s) {
        zan_pos_value out{};
        out.type = ZAN_POS_TEXT;
        out.text = s.c_str();
        out.length = s.size();
        return out;
    }

    // Takes the call's outcome in; the answer then points into this storage
    // (the pointers are made after the moves: a short text lives inside its
    // string object).
    void keep(Variant&& r, std::vector<Variant>&& a, const MemberInfo* member) {
        result = std::move(r);
        if (!a.empty() || !args.empty()) args = std::move(a);
        answer.number = 0;
        answer.description = answer.source = nullptr;
        answer.result = valueOf(result, resultText);
        values.resize(args.size());
        if (texts.size() < args.size()) texts.resize(args.size());
        const std::vector<bool> secret = host::secretArguments(member, args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (secret[i]) {
                texts[i] = host::kMaskedArgument;
                values[i] = textValue(texts[i]);
            } else {
                values[i] = valueOf(args[i], texts[i]);
            }
        }
        answer.count = static_cast<std::int32_t>(args.size());
        answer.args = values.data();
    }

    void fail(zan_pos_error& error, std::int32_t number) noexcept {
        std::vector<Variant> none;
        keep(Variant(), std::move(none), nullptr);  // nothing to allocate: cannot throw
        answer.number = number;
        try {
            description = error.description ? error.description : "";
            source = error.source ? error.source : "";
        } catch (...) {
            description.clear();  // out of memory: the number still tells
            source.clear();
        }
        answer.description = description.c_str();
        answer.source = source.c_str();
        zan_pos_error_clear(&error);
    }

private:
    std::string resultText;
};

ThreadAnswer& threadAnswer() {
    thread_local ThreadAnswer answer;
    return answer;
}

}  // namespace

}  // namespace zan_pos::capi

using namespace zan_pos;

extern "C" {

int32_t zan_pos_member_id(zan_pos_object* object, const char* name, int32_t kind, int32_t* id,
                          zan_pos_error* error) {
    return capi::guarded(error, [&] {
        const Object& o = capi::target(object);
        capi::requireNonNull(name, "name");
        capi::requireNonNull(id, "id");
        const ClassInfo& info = o.classInfo();
        const MemberInfo* member = info.findMember(name, capi::kindOf(kind));
        if (!member) err::raise(err::kMemberNotSupported, name);
        *id = static_cast<std::int32_t>(member - info.members.data());
    });
}

int32_t zan_pos_member_is_quick(zan_pos_object* object, int32_t id) {
    if (!object || !object->object || id < 0) return 0;
    const std::vector<MemberInfo>& members = object->object->classInfo().members;
    return static_cast<std::size_t>(id) < members.size() && members[static_cast<std::size_t>(id)].quick ? 1 : 0;
}

const zan_pos_answer* zan_pos_invoke(const zan_pos_invocation* call) {
    capi::ThreadAnswer& answer = capi::threadAnswer();
    // The arguments are read in full before the answer is written: a caller
    // may pass the previous answer's arguments back in.
    std::vector<Variant> values;
    const MemberInfo* member = nullptr;
    try {
        capi::requireNonNull(call, "call");
        Object& o = capi::target(call->object);
        const std::vector<MemberInfo>& members = o.classInfo().members;
        if (call->member < 0 || static_cast<std::size_t>(call->member) >= members.size())
            err::raise(err::kMemberNotSupported, "member id " + std::to_string(call->member));
        if (call->count < 0 || (call->count > 0 && !call->args)) err::raise(err::kInvalidProcedureCall, "args is null");
        member = &members[static_cast<std::size_t>(call->member)];
        if (call->count > 0) {
            values.reserve(static_cast<std::size_t>(call->count));
            for (std::int32_t i = 0; i < call->count; ++i) values.push_back(capi::variantOf(call->args[i], i));
            host::convertArguments(member, values);
        }
        answer.keep(o.call(*member, values), std::move(values), member);
    } catch (...) {
        zan_pos_error error{};
        const std::int32_t number = capi::failure(&error);
        answer.fail(error, number);
    }
    return &answer.answer;
}

}  // extern "C"

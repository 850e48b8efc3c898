// Objects by ProgID, members called by name, properties: the values cross
// as JSON, in the shape the command line and the bridge show a call.

#include "capi/c_object.h"
#include "frame/automation_error.h"
#include "frame/registry.h"
#include "frame/version.h"
#include "host/call_by_name.h"
#include "host/describe.h"
#include "host/json_arguments.h"
#include "host/json_output.h"

namespace zan_pos::capi {

// Every member call below goes through here first; a null handle, or a handle without an object,
// raises object-variable-not-set.
Object& target(zan_pos_object* object) {
    if (!object || !object->object) err::raise(err::kObjectVariableNotSet);
    return *object->object;
}

}  // namespace zan_pos::capi

using namespace zan_pos;
using capi::target;

extern "C" {

// Built once; the returned pointer stays valid for later calls and is not given to zan_pos_free.
const char* zan_pos_version(void) {
    static const std::string version = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                                       std::to_string(kVersionRevision);
    return version.c_str();
}

// The handle stays in a unique_ptr until createObject succeeds, so a failed creation leaves
// *object untouched and frees the handle.
int32_t zan_pos_create(const char* prog_id, zan_pos_object** object, zan_pos_error* error) {
    return capi::guarded(error, [&] {
        capi::requireNonNull(prog_id, "prog_id");
        capi::requireNonNull(object, "object");
        auto handle = std::make_unique<zan_pos_object>();
        handle->object = createObject(prog_id);
        *object = handle.release();
    });
}

// Null is accepted. Every connection still recorded on the handle is disconnected before the
// handle is deleted, so the object calls no handler through it afterwards.
void zan_pos_release(zan_pos_object* object) {
    if (!object) return;
    if (object->object)
        for (int cookie : object->cookies) object->object->disconnectEvents(cookie);
    delete object;
}

int32_t zan_pos_call(zan_pos_object* object, const char* member, const char* args_json, char** answer_json,
                     zan_pos_error* error) {
    return capi::guarded(error, [&] {
        Object& o = target(object);
        capi::requireNonNull(member, "member");
        capi::requireNonNull(answer_json, "answer_json");
        // A null args_json is read as the empty text.
        std::vector<Variant> args = host::argumentsOfJson(args_json ? args_json : "");
        // Secrecy is worked out before the call, from the member this name and argument count
        // target, and passed on to jsonCallLine.
        const std::vector<bool> secret = host::secretArguments(host::targetOf(o, member, args.size()), args.size());
        // args goes to jsonCallLine only after the call, so the answer shows the arguments as the
        // call left them.
        const Variant result = host::callByName(o, member, args);
        *answer_json = capi::handOut(host::jsonCallLine(result, args, secret));
    });
}

// The answer is a handOut copy that the caller gives back with zan_pos_free.
int32_t zan_pos_get(zan_pos_object* object, const char* property, char** value_json, zan_pos_error* error) {
    return capi::guarded(error, [&] {
        Object& o = target(object);
        capi::requireNonNull(property, "property");
        capi::requireNonNull(value_json, "value_json");
        *value_json = capi::handOut(host::jsonValue(o.getProperty(property)));
    });
}

int32_t zan_pos_set(zan_pos_object* object, const char* property, const char* value_json, zan_pos_error* error) {
    return capi::guarded(error, [&] {
        Object& o = target(object);
        capi::requireNonNull(property, "property");
        capi::requireNonNull(value_json, "value_json");
        // The JSON value goes in as parsed; any conversion to the property's type is left to
        // setProperty.
        o.setProperty(property, host::valueOfJson(value_json));
    });
}

// Only the object's own class is described, as JSON handed out for zan_pos_free.
int32_t zan_pos_describe(zan_pos_object* object, char** class_json, zan_pos_error* error) {
    return capi::guarded(error, [&] {
        const Object& o = target(object);
        capi::requireNonNull(class_json, "class_json");
        *class_json = capi::handOut(host::classesJson(&o.classInfo()));
    });
}

}  // extern "C"

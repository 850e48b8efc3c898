// An object's events to a C handler; by-reference event arguments may be
// written back while the handler runs.

#include <string>

#include "capi/c_object.h"
#include "frame/automation_error.h"
#include "frame/text.h"
#include "host/json_arguments.h"
#include "host/json_output.h"

namespace {

using namespace zan_pos;

// Event names match case-insensitively; a null result leaves zan_pos_event_set_arg with no
// declared parameters to check against.
const EventInfo* findEvent(const ClassInfo& info, std::string_view name) {
    for (const EventInfo& e : info.events)
        if (equalsNoCase(e.name, name)) return &e;
    return nullptr;
}

}  // namespace

extern "C" {

// The connection id is also recorded on the handle, so zan_pos_disconnect_events can refuse ids it
// never gave out and zan_pos_release can disconnect whatever is left.
int32_t zan_pos_connect_events(zan_pos_object* object, zan_pos_event_handler handler, void* context,
                               int32_t* cookie, zan_pos_error* error) {
    return capi::guarded(error, [&] {
        Object& o = capi::target(object);
        capi::requireNonNull(reinterpret_cast<const void*>(handler), "handler");
        capi::requireNonNull(cookie, "cookie");
        const ClassInfo& info = o.classInfo();
        const int connection =
            o.connectEvents([handler, context, &info](std::string_view event, std::vector<Variant>& args) {
                // The access block lives only for this handler call, so writes through
                // zan_pos_event_set_arg count only while the handler runs.
                zan_pos_event_args access{&args, findEvent(info, event)};
                handler(context, std::string(event).c_str(), host::jsonArray(args).c_str(), &access);
            });
        object->cookies.insert(connection);
        *cookie = connection;
    });
}

int32_t zan_pos_disconnect_events(zan_pos_object* object, int32_t cookie, zan_pos_error* error) {
    return capi::guarded(error, [&] {
        Object& o = capi::target(object);
        // The cookie is erased first, so an unknown or already disconnected cookie raises without
        // touching the object.
        if (object->cookies.erase(cookie) == 0)
            err::raise(err::kInvalidProcedureCall, "no event connection " + std::to_string(cookie));
        o.disconnectEvents(cookie);
    });
}

int32_t zan_pos_event_set_arg(zan_pos_event_args* args, int32_t index, const char* value_json, zan_pos_error* error) {
    return capi::guarded(error, [&] {
        capi::requireNonNull(args, "args");
        capi::requireNonNull(args->values, "args");
        capi::requireNonNull(value_json, "value_json");
        // Indexes are zero-based; with three arguments, index 3 raises subscript-out-of-range.
        if (index < 0 || static_cast<std::size_t>(index) >= args->values->size())
            err::raise(err::kSubscriptOutOfRange, "event argument " + std::to_string(index));
        // Only a parameter the event declares by value is refused; an index beyond the declared
        // list, or an event not found, is allowed.
        if (args->event && static_cast<std::size_t>(index) < args->event->params.size() &&
            !args->event->params[static_cast<std::size_t>(index)].byRef)
            err::raise(err::kInvalidProcedureCall, "event argument " + std::to_string(index) + " is passed by value");
        Variant value = host::valueOfJson(value_json);
        // A declared parameter receives the value in its declared type; other positions keep the
        // type the JSON gave.
        if (args->event && static_cast<std::size_t>(index) < args->event->params.size())
            value = value.convertTo(args->event->params[static_cast<std::size_t>(index)].type);
        (*args->values)[static_cast<std::size_t>(index)] = std::move(value);
    });
}

}  // extern "C"

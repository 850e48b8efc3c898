#pragma once

// What stands behind the C interface's handles, and the one way every entry
// point turns a failure into an error number.

#include <zan_pos/zan_pos.h>

#include <exception>
#include <set>
#include <string>
#include <vector>

#include "frame/object.h"

struct zan_pos_object {
    zan_pos::ObjectPtr object;
    std::set<int> cookies;  // event connections to undo on release
};

struct zan_pos_event_args {
    std::vector<zan_pos::Variant>* values;
    const zan_pos::EventInfo* event;  // nullptr: the class does not publish it
};

namespace zan_pos::capi {

// A copy of `text` for the host, to give back with zan_pos_free.
char* handOut(const std::string& text);

// Fills *error (when not null) from the exception being handled and answers
// its number. Call only inside a catch block.
std::int32_t failure(zan_pos_error* error) noexcept;

// Raises AutomationError 5 naming the parameter that must not be null.
void requireNonNull(const void* pointer, const char* name);

// The object behind a handle; AutomationError 91 (object variable not set)
// for a null handle.
Object& target(zan_pos_object* object);

// Runs `work` with *error cleared first; 0 when it returns, the error number
// when it throws.
template <typename Work>
std::int32_t guarded(zan_pos_error* error, Work&& work) noexcept {
    zan_pos_error_clear(error);
    try {
        work();
        return 0;
    } catch (...) {
        return failure(error);
    }
}

}  // namespace zan_pos::capi

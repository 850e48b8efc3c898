/*
 * Keeps a process-wide list of ClassInfo pointers in registration order, found by ProgID without
 * regard to ASCII case, and creates objects through each entry's factory. ScopedRegistration swaps
 * its own entry into an existing slot and puts the earlier one back when it is destroyed.
 */
#include "frame/registry.h"

#include "frame/automation_error.h"
#include "frame/text.h"

namespace zan_pos {

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

bool Registry::add(const ClassInfo& info) {
    if (!find(info.progId)) classes_.push_back(&info);
    // Always true, so the registration macro can keep the result in a namespace-scope constant; a
    // second class under a ProgID already present is ignored.
    return true;
}

const ClassInfo* Registry::find(std::string_view progId) const {
    for (const ClassInfo* c : classes_)
        if (equalsNoCase(c->progId, progId)) return c;
    return nullptr;
}

ObjectPtr Registry::create(std::string_view progId) const {
    const ClassInfo* c = find(progId);
    if (!c) err::raise(err::kCannotCreateObject, progId);
    return c->factory();
}

ScopedRegistration::ScopedRegistration(const ClassInfo& info) : info_(&info) {
    auto& classes = Registry::instance().classes_;
    for (auto& c : classes)
        if (equalsNoCase(c->progId, info.progId)) {
            // Replaced in place, so the entry keeps its position and find returns the new class.
            replaced_ = c;
            c = &info;
            return;
        }
    classes.push_back(&info);
}

ScopedRegistration::~ScopedRegistration() {
    auto& classes = Registry::instance().classes_;
    for (auto it = classes.begin(); it != classes.end(); ++it)
        if (*it == info_) {
            if (replaced_) *it = replaced_;
            else classes.erase(it);
            return;
        }
}

}  // namespace zan_pos

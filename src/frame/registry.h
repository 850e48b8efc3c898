#pragma once

#include <string_view>
#include <vector>

#include "frame/object.h"

namespace zan_pos {

// ProgID -> class. Classes register themselves when the library loads; the
// front end and the classes themselves create objects only through here.
class Registry {
public:
    static Registry& instance();

    bool add(const ClassInfo& info);

    // Case-insensitive ProgID ("zan_pos.CLSCLUB" finds "ZAN_POS.clsClub").
    const ClassInfo* find(std::string_view progId) const;
    // Raises AutomationError 429 for an unknown ProgID.
    ObjectPtr create(std::string_view progId) const;
    const std::vector<const ClassInfo*>& classes() const { return classes_; }

private:
    friend class ScopedRegistration;
    std::vector<const ClassInfo*> classes_;
};

// Registers `info` for the lifetime of the object, standing in for a class
// already registered under the same ProgID, which comes back afterwards. For
// tests that put a recording double in place of a class another class
// creates by ProgID. `info` must outlive the object.
class ScopedRegistration {
public:
    explicit ScopedRegistration(const ClassInfo& info);
    ~ScopedRegistration();
    ScopedRegistration(const ScopedRegistration&) = delete;
    ScopedRegistration& operator=(const ScopedRegistration&) = delete;

private:
    const ClassInfo* info_;
    const ClassInfo* replaced_ = nullptr;  // nullptr: the ProgID was free
};

inline ObjectPtr createObject(std::string_view progId) { return Registry::instance().create(progId); }

}  // namespace zan_pos

// Registers a class whose static describe() returns its ClassInfo.
#define ZAN_POS_REGISTER_CLASS(Cls)                                                    \
    namespace {                                                                        \
    [[maybe_unused]] const bool registered_##Cls =                                     \
        ::zan_pos::Registry::instance().add(Cls::describe());                          \
    }

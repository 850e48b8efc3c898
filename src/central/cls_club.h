#pragma once

#include <string>

#include "frame/object.h"

namespace zan_pos {

// Workstation information.
class clsClub : public Object {
public:
    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    // The workstation's network name; empty when the system cannot tell.
    std::string mtdGetMachineName();
};

}  // namespace zan_pos

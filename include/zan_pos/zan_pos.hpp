#pragma once

// The C++ interface of libzan_pos for a host program:
//   - create an object by ProgID: zan_pos::createObject("ZAN_POS.clsOctopus")
//   - call its members by name: object->invoke("mtdErrDesc", args), with
//     by-reference arguments written back into `args`, or read and write its
//     properties: getProperty / setProperty
//   - values cross as zan_pos::Variant
//   - events: object->connectEvents(handler) / disconnectEvents(cookie)
//   - errors: members that do not trap raise zan_pos::AutomationError
//     (number, description, source)
//   - the operator's message boxes: derive from zan_pos::platform::Dialogs
//     and install it with zan_pos::installDialogProvider
// Link with pkg-config (zan_pos) or CMake (find_package(ZanPos),
// ZanPos::zan_pos).

#include <memory>

#include "frame/automation_error.h"
#include "frame/object.h"
#include "frame/registry.h"
#include "frame/variant.h"
#include "platform/os/dialogs.h"

namespace zan_pos {

// Every operator box of the process goes to `provider` from now on; nullptr
// brings back the provider the component chose itself (console, desktop or
// unattended).
void installDialogProvider(std::shared_ptr<platform::Dialogs> provider);

}  // namespace zan_pos

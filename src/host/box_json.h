#pragma once

// An operator box as the hosts hand it to a program that answers it (the
// bridge's page, the C interface's dialog handler).

#include <string>

#include "platform/os/dialogs.h"

namespace zan_pos::host {

// The members of a box without the braces, for a host to put its own in
// front: "title": ..., "text": ..., "buttons": [{"answer": 4, "label":
// "Retry"}, ...], "icon": "exclamation", "systemModal": false
std::string boxJsonMembers(const platform::MessageBox& box);

}  // namespace zan_pos::host

#pragma once

#include <string_view>

#include "platform/printer_name.h"

namespace zan_pos::platform {

// Sends bytes to a printer that is driven directly: a network socket
// (NetworkDevice) or a local device file (LocalDevice). Connecting and every
// wait to write give up after `timeoutSeconds`; PrintError says why.
void sendToDevice(const PrinterTarget& target, std::string_view bytes, int timeoutSeconds);

}  // namespace zan_pos::platform

#pragma once

#include <string_view>

#include "platform/print/printer_name.h"

namespace zan_pos::platform {

// How one job reaches a printer that is driven directly.
struct DeviceJob {
    int timeoutSeconds = 10;       // connecting and every wait to write
    bool askStatusFirst = false;   // a receipt: refuse it when the printer cannot print
    SerialLine line;               // used when the device is a terminal line
};

// Sends bytes to a printer that is driven directly: a network socket
// (NetworkDevice) or a character device under /dev (LocalDevice; a serial
// line is set raw to the job's line settings first). With askStatusFirst the
// printer's real-time status is asked before anything is sent: paper out, a
// cover open or an error fail the job with PrintError saying which; a printer
// that does not answer within a short wait is printed to. PrintError says why
// anything else failed.
void sendToDevice(const PrinterTarget& target, std::string_view bytes, const DeviceJob& job);

// The device a LocalDevice name stands for, links followed: PrintError unless
// it is a character device under /dev, so that no name can reach an
// ordinary file.
std::filesystem::path resolveDevice(const PrinterTarget& target);

}  // namespace zan_pos::platform

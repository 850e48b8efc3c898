#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zan_pos::platform {

// What a printer name stands for, read by its form:
//  - "socket://host[:port]" (port 9100 when left out): a printer that takes
//    ESC/POS on a network socket;
//  - a path under /dev/: a printer that takes ESC/POS on a local device;
//  - the path of an existing folder (POSIX or Windows-style): one file per job;
//  - anything else: a CUPS queue.
struct PrinterTarget {
    enum class Kind { NetworkDevice, LocalDevice, Folder, CupsQueue };
    Kind kind = Kind::CupsQueue;
    std::string name;               // as given
    std::string host;               // NetworkDevice
    std::string port;               // NetworkDevice
    std::filesystem::path path;     // LocalDevice, Folder
};

// PrintError for a name that cannot be a printer (empty, a bad socket URI).
PrinterTarget parsePrinterName(std::string_view name);

// Where jobs go when the caller names no printer: env ZAN_POS_PRINTER, else
// setting [PRINTER] Name, else the CUPS default destination. PrintError when
// there is none.
std::string defaultPrinterName();

// The printer settings, [PRINTER] of setting.ini.
double paperWidthMillimetres();   // PaperWidth, default 80
int printerDotsPerInch();         // Dpi, default 203
int printerTimeoutSeconds();      // Timeout, default 10: the longest wait on a printer or scheduler

}  // namespace zan_pos::platform

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zan_pos::platform {

// What a printer name stands for, read by its form:
//  - "socket://host[:port]" (port 9100 when left out): a printer that takes
//    ESC/POS on a network socket;
//  - a path under /dev/: a printer that takes ESC/POS on a local device (used
//    only when it leads to a character device under /dev);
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
// PrintWidth, the width the head prints; default from the paper: 72 mm of
// 80 mm paper, 48 mm of 58 mm paper, nine tenths of any other.
double printWidthMillimetres();
int printerDotsPerInch();         // Dpi, default 203
int printerTimeoutSeconds();      // Timeout, default 10: the longest wait on a printer or scheduler

// Format: what a receipt is sent as. Auto: ESC/POS raster to a printer driven
// directly and to a CUPS queue without a driver, PDF to a queue with a driver
// and to a folder. PrintError for a value that is none of auto, escpos, pdf.
enum class ReceiptFormat { Auto, EscPos, Pdf };
ReceiptFormat receiptFormat();

// A serial printer's line: Baud (default 9600), 8 data bits, no parity, one
// stop bit, FlowControl none, rtscts (default) or xonxoff. PrintError for a
// speed or flow control the line cannot take.
enum class FlowControl { None, RtsCts, XonXoff };
struct SerialLine {
    int baud = 9600;
    FlowControl flowControl = FlowControl::RtsCts;
};
SerialLine serialLine();
bool isSerialSpeed(int baud);

}  // namespace zan_pos::platform

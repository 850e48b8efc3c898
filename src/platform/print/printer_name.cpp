/*
 * Reads the [PRINTER] settings of the component settings file and sorts printer names into target
 * kinds. Number settings go through numberSetting, which falls back to a default on any bad value,
 * while Format, Baud and FlowControl raise PrintError. parsePrinterName decides by the name's form
 * and hands socket URIs to parseSocket. defaultPrinterName picks a printer when the caller names
 * none.
 */
#include "platform/print/printer_name.h"

#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "platform/print/cups_client.h"
#include "platform/files/paths.h"
#include "platform/files/settings.h"
#include "platform/print/spooler.h"

namespace zan_pos::platform {

namespace {

constexpr std::string_view kSocketScheme = "socket://";
constexpr std::string_view kDevicePrefix = "/dev/";
constexpr std::string_view kDefaultPort = "9100";

std::string printerSetting(std::string_view key) {
    return Settings::read(Settings::componentFile(), "PRINTER", key, "", 50);
}

double numberSetting(std::string_view key, double fallback, double low, double high) {
    const std::string text = printerSetting(key);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An empty, unparsable or out-of-range value, or one with trailing text such as "80mm", gives
    // the fallback rather than an error.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return fallback;
    return value;
}

bool looksLikeWindowsPath(std::string_view name) {
    return name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
           (name[2] == '\\' || name[2] == '/');
}

// socket://host[:port][/...]; an IPv6 host in brackets.
PrinterTarget parseSocket(std::string_view name) {
    std::string_view rest = name.substr(kSocketScheme.size());
    rest = rest.substr(0, rest.find_first_of("/?"));
    PrinterTarget t;
    t.kind = PrinterTarget::Kind::NetworkDevice;
    t.name = std::string(name);
    std::string_view portText;
    // A bracketed host is taken whole, so the colons inside it are not read as a port. "[::1]"
    // alone gets the default port, and anything but a colon after the bracket fails.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) throw PrintError("Printer \"" + t.name + "\": unclosed [ in the host");
        t.host = std::string(rest.substr(1, close - 1));
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') throw PrintError("Printer \"" + t.name + "\": bad text after the host");
            portText = rest.substr(close + 2);
        }
    } else {
        // Without brackets the last colon splits the host from the port. "host:" leaves an empty
        // port, which gets the default.
        const auto colon = rest.rfind(':');
        t.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) portText = rest.substr(colon + 1);
    }
    if (t.host.empty()) throw PrintError("Printer \"" + t.name + "\" names no host");
    if (portText.empty()) {
        t.port = std::string(kDefaultPort);
    } else {
        unsigned port = 0;
        const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535)
            throw PrintError("Printer \"" + t.name + "\": port \"" + std::string(portText) + "\" is not 1-65535");
        // The port is kept as written once it checks as 1 to 65535.
        t.port = std::string(portText);
    }
    return t;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool isSerialSpeed(int baud) {
    for (int speed : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400})
        if (baud == speed) return true;
    return false;
}

PrinterTarget parsePrinterName(std::string_view name) {
    if (name.empty()) throw PrintError("No printer name given");
    if (name.starts_with(kSocketScheme)) return parseSocket(name);
    PrinterTarget t;
    t.name = std::string(name);
    // Any name under /dev/ becomes a local device here, whether or not it exists.
    if (name.starts_with(kDevicePrefix)) {
        t.kind = PrinterTarget::Kind::LocalDevice;
        t.path = std::filesystem::path(name);
        return t;
    }
    // Only an existing folder becomes a Folder target. An absolute path that is not a directory,
    // or cannot be checked, falls through to a CUPS queue of that name.
    if (name.front() == '/' || looksLikeWindowsPath(name)) {
        std::error_code ec;
        const std::filesystem::path folder = name.front() == '/' ? std::filesystem::path(name) : Paths::toHost(name);
        if (std::filesystem::is_directory(folder, ec)) {
            t.kind = PrinterTarget::Kind::Folder;
            t.path = folder;
            return t;
        }
    }
    t.kind = PrinterTarget::Kind::CupsQueue;
    return t;
}

std::string defaultPrinterName() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("ZAN_POS_PRINTER"); env && *env) return env;
    if (std::string configured = printerSetting("Name"); !configured.empty()) return configured;
    // The CUPS lookup comes last and is given the configured timeout.
    if (auto destination = cups::defaultDestination(printerTimeoutSeconds())) return *destination;
    throw PrintError(
        "No printer: set env ZAN_POS_PRINTER or [PRINTER] Name in setting.ini, or give CUPS a default destination");
}

double paperWidthMillimetres() { return numberSetting("PaperWidth", 80, 20, 1000); }

double printWidthMillimetres() {
    const double paper = paperWidthMillimetres();
    // The common rolls and their heads; anything else keeps a margin of a tenth.
    double usual = paper * 0.9;
    // A width within 1 mm counts as that roll: 79.5 mm paper gives 72, 58.8 mm gives 48, and 100
    // mm gives 90.
    if (std::abs(paper - 80) <= 1) usual = 72;
    if (std::abs(paper - 58) <= 1) usual = 48;
    // The paper width is the upper bound, so a PrintWidth wider than the paper falls back to the
    // usual width.
    return numberSetting("PrintWidth", usual, 10, paper);
}

ReceiptFormat receiptFormat() {
    const std::string text = printerSetting("Format");
    // Matching ignores case, so "PDF" and "Auto" are accepted, and an empty setting means auto.
    if (text.empty() || equalsIgnoreCase(text, "auto")) return ReceiptFormat::Auto;
    if (equalsIgnoreCase(text, "escpos")) return ReceiptFormat::EscPos;
    if (equalsIgnoreCase(text, "pdf")) return ReceiptFormat::Pdf;
    throw PrintError("[PRINTER] Format=" + text + " is not auto, escpos or pdf");
}

SerialLine serialLine() {
    SerialLine line;
    if (const std::string baud = printerSetting("Baud"); !baud.empty()) {
        int value = 0;
        const auto [end, ec] = std::from_chars(baud.data(), baud.data() + baud.size(), value);
        // Only the listed speeds pass. A value such as 14400, or "9600 " with trailing text,
        // raises PrintError rather than falling back.
        if (ec != std::errc() || end != baud.data() + baud.size() || !isSerialSpeed(value))
            throw PrintError("[PRINTER] Baud=" + baud + " is not a serial line speed (1200 to 230400, e.g. 9600, 115200)");
        line.baud = value;
    }
    const std::string flow = printerSetting("FlowControl");
    if (flow.empty() || equalsIgnoreCase(flow, "rtscts")) line.flowControl = FlowControl::RtsCts;
    else if (equalsIgnoreCase(flow, "none")) line.flowControl = FlowControl::None;
    else if (equalsIgnoreCase(flow, "xonxoff")) line.flowControl = FlowControl::XonXoff;
    else throw PrintError("[PRINTER] FlowControl=" + flow + " is not none, rtscts or xonxoff");
    return line;
}
// The cast truncates, so Dpi=203.9 gives 203.
int printerDotsPerInch() { return static_cast<int>(numberSetting("Dpi", 203, 50, 1200)); }
int printerTimeoutSeconds() { return static_cast<int>(numberSetting("Timeout", 10, 1, 600)); }

}  // namespace zan_pos::platform

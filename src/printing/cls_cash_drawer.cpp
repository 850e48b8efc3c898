/*
 * Opens the till drawer by sending code bytes to a printer as a raw job. mtdOpenCashDrawer takes
 * five byte texts from its arguments or from CASH_DRAWER_SETTINGS and checks each one strictly. It
 * joins them into a comma list and passes that, with the default printer's name, to
 * openTillDrawerUsb. That method reads the list more loosely into bytes and sends them as one
 * document. Printer failures become AutomationError number 1.
 */
#include "printing/cls_cash_drawer.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "frame/automation_error.h"
#include "frame/class_builder.h"
#include "central/mdl_central.h"
#include "frame/registry.h"
#include "platform/os/services.h"

namespace zan_pos {

namespace {

constexpr std::string_view kSection = "CASH_DRAWER_SETTINGS";
constexpr std::string_view kByteKeys[] = {"B1", "B2", "B3", "B4", "B5"};
constexpr std::string_view kDocumentName = "DRAWERKICK";
constexpr std::int32_t kPrinterErrorNumber = 1;

// Every printer failure in openTillDrawerUsb ends here, with the same text whatever the cause.
[[noreturn]] void raisePrinterError(const std::string& printer) {
    throw AutomationError(kPrinterErrorNumber,
                          "USB Printer Name specified [" + printer + "] when trying to open the till drawer wasn't valid",
                          std::string(err::kComponentSource));
}

// A byte text as a 16-bit whole number and then a byte: anything but a whole
// number is a type mismatch, a value outside 0-255 an overflow.
void checkByteText(const std::string& text) {
    // Example: " 27 " trims to "27" and passes; "1.5" and "" are type mismatches; "-1" and "300"
    // fit in 16 bits but fail the byte range with an overflow.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t end = text.size();
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::size_t digits = i;
    if (digits < end && (text[digits] == '+' || text[digits] == '-')) ++digits;
    if (digits == end) err::raise(err::kTypeMismatch, text);
    for (std::size_t k = digits; k < end; ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) err::raise(err::kTypeMismatch, text);
    const std::int16_t value = Variant(text.substr(i, end - i)).toI2();  // Overflow beyond 16 bits
    if (value < 0 || value > 255) err::raise(err::kOverflow, text);
}

// The leading decimal number of a text, as a reader of numbers typed by
// people takes it: blanks skipped, then sign, digits, a fraction and an
// exponent as far as they go; nothing usable is 0. Decimal only: "0x1B" is 0
// followed by other text, never 27.
double leadingNumber(const std::string& piece) {
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    const std::size_t start = i;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i]))) ++i;
        return i > from;
    };
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) ++i;
    bool any = digits();
    if (i < piece.size() && piece[i] == '.') {
        ++i;
        any = digits() || any;
    }
    if (!any) return 0;
    if (i < piece.size() && (piece[i] == 'e' || piece[i] == 'E')) {
        std::size_t mark = i++;
        if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) ++i;
        // An e with no digits after it is not an exponent: "1e" reads as 1, with i put back before
        // the e.
        if (!digits()) i = mark;
    }
    return std::strtod(piece.substr(start, i - start).c_str(), nullptr);
}

// The code of one piece of a code list, rounded half to even; nothing when
// it is not a byte.
std::optional<char> codeByte(const std::string& piece) {
    // Under the default rounding mode 26.5 becomes 26 and 27.5 becomes 28. Text with no number
    // reads as 0, which is byte 0. Only values outside 0-255, such as "256", "-1" or "1e999"
    // (infinity), give nothing.
    const double rounded = std::nearbyint(leadingNumber(piece));
    if (!(rounded >= 0 && rounded <= 255)) return std::nullopt;
    return static_cast<char>(static_cast<unsigned char>(rounded));
}

}  // namespace

const ClassInfo& clsCashDrawer::describe() {
    using C = clsCashDrawer;
    static const ClassInfo info =
        ClassBuilder<C>("clsCashDrawer", ids::kCashDrawer)
            .method("mtdOpenCashDrawer", &C::mtdOpenCashDrawer,
                    {"strPortName", optional("blnUseIni", true), optional("strFirstByte", "0"),
                     optional("strSecondByte", "0"), optional("strThirdByte", "0"), optional("strFourthByte", "0"),
                     optional("strFifthByte", "0")})
            .method("openTillDrawerUsb", &C::openTillDrawerUsb, {"sUsbPrinterName", "sOpenCodes"})
            .build();
    return info;
}

Variant clsCashDrawer::mtdOpenCashDrawer(std::string& strPortName, bool& blnUseIni, std::string& strFirstByte,
                                         std::string& strSecondByte, std::string& strThirdByte,
                                         std::string& strFourthByte, std::string& strFifthByte) {
    std::string* bytes[] = {&strFirstByte, &strSecondByte, &strThirdByte, &strFourthByte, &strFifthByte};
    if (blnUseIni) {
        strPortName = readSetting(kSection, "Port");
        for (std::size_t i = 0; i < std::size(bytes); ++i) *bytes[i] = readSetting(kSection, kByteKeys[i]);
    }
    // All five texts are checked before any printer is looked up, so a bad byte fails without
    // touching the printer.
    for (const std::string* text : bytes) checkByteText(*text);

    std::string printer;
    // A missing default printer is reported as error 1 with the spooler's own message, not the
    // invalid-name text.
    try {
        printer = platform::services().spooler->defaultPrinterName();
    } catch (const platform::PrintError& e) {
        throw AutomationError(kPrinterErrorNumber, e.what(), std::string(err::kComponentSource));
    }
    std::string codes;
    // Example: "27", "112", "0", "25", "250" become "27,112,0,25,250". The texts go in as written,
    // blanks and signs included, and openTillDrawerUsb reads them again.
    for (std::size_t i = 0; i < std::size(bytes); ++i) codes += (i ? "," : "") + *bytes[i];
    openTillDrawerUsb(printer, codes);
    return Variant();
}

void clsCashDrawer::openTillDrawerUsb(std::string sUsbPrinterName, std::string sOpenCodes) {
    std::unique_ptr<platform::RawPrinter> printer;
    // Any exception while opening, such as an unknown CUPS queue or a missing /dev path, becomes
    // error 1 naming the printer.
    try {
        printer = platform::services().spooler->openPrinter(sUsbPrinterName);
    } catch (const std::exception&) {
        raisePrinterError(sUsbPrinterName);
    }
    try {
        printer->startDocument(kDocumentName);
        std::string data;
        std::size_t start = 0;
        // An empty list has no pieces at all.
        for (; !sOpenCodes.empty();) {
            const auto comma = sOpenCodes.find(',', start);
            // For the last piece comma is npos, and npos - start still reaches past the end, so
            // substr takes the rest of the list. Empty pieces, as in "27,,1", read as 0.
            const std::optional<char> code = codeByte(sOpenCodes.substr(start, comma - start));
            if (!code) raisePrinterError(sUsbPrinterName);
            data.push_back(*code);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // Every piece is converted before this single write, so one piece out of range sends
        // nothing at all.
        printer->write(data);
        printer->endDocument();
    } catch (const std::exception&) {
        raisePrinterError(sUsbPrinterName);
    }
}

ZAN_POS_REGISTER_CLASS(clsCashDrawer)

}  // namespace zan_pos

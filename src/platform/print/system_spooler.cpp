/*
 * Drives real printers by parsing each printer name into a target. deliver sends a job's bytes to
 * a network or local device, to a file in a folder, or to a CUPS queue. RawJob buffers raw bytes
 * and delivers them when the document ends. Drawn documents are rendered as ESC/POS raster or as
 * PDF, as chosen by wantsEscPos from the Format setting and the target. describePrinter checks a
 * name the same way and says in words where receipts would go.
 */
#include "platform/print/system_spooler.h"

#include "platform/print/cups_client.h"
#include "platform/print/device_link.h"
#include "platform/print/document_renderer.h"
#include "platform/print/escpos.h"
#include "platform/print/folder_printer.h"
#include "platform/print/printer_name.h"

namespace zan_pos::platform {

namespace {

constexpr std::string_view kDocumentTitle = "ZAN_POS receipt";

std::string deviceText(const PrinterTarget& target) { return "ESC/POS printer " + target.name; }

bool isDirect(const PrinterTarget& target) {
    return target.kind == PrinterTarget::Kind::NetworkDevice || target.kind == PrinterTarget::Kind::LocalDevice;
}

// Sends one job's bytes to wherever the target is; a receipt to a printer
// driven directly goes only when the printer can print it.
std::string deliver(const PrinterTarget& target, std::string_view title, std::string_view format,
                    std::string_view extension, std::string_view data, bool receipt = false) {
    switch (target.kind) {
        case PrinterTarget::Kind::NetworkDevice:
        case PrinterTarget::Kind::LocalDevice: {
            DeviceJob job;
            job.timeoutSeconds = printerTimeoutSeconds();
            // Only receipts ask the printer's status before sending, because raw jobs pass receipt
            // as false.
            job.askStatusFirst = receipt;
            // Serial settings are read for each job, so a bad Baud or FlowControl setting fails
            // the job with PrintError.
            if (target.kind == PrinterTarget::Kind::LocalDevice) job.line = serialLine();
            sendToDevice(target, data, job);
            return deviceText(target);
        }
        case PrinterTarget::Kind::Folder:
            return "file " + writeJobFile(target.path, title, extension, data).string();
        case PrinterTarget::Kind::CupsQueue: {
            const int job = cups::submitJob(target.name, title, format, data, printerTimeoutSeconds());
            return "CUPS queue " + target.name + ", job " + std::to_string(job);
        }
    }
    // This line is reached only if kind holds none of the four values.
    return {};
}

// Whether the printer gets receipts as ESC/POS raster rather than PDF.
bool wantsEscPos(const PrinterTarget& target) {
    switch (receiptFormat()) {
        case ReceiptFormat::EscPos: return true;
        case ReceiptFormat::Pdf: return false;
        case ReceiptFormat::Auto: break;
    }
    // Under auto, network and local devices always get ESC/POS, and a CUPS queue gets it only when
    // cups reports the queue as raw. A folder gets PDF.
    if (isDirect(target)) return true;
    if (target.kind == PrinterTarget::Kind::CupsQueue) return cups::queueIsRaw(target.name, printerTimeoutSeconds());
    return false;
}

class RawJob final : public RawPrinter {
public:
    explicit RawJob(PrinterTarget target) : target_(std::move(target)) {}

    void startDocument(std::string_view documentName) override {
        title_ = std::string(documentName);
        data_.clear();
    }
    void write(std::string_view bytes) override { data_.append(bytes); }
    // All the bytes go in one delivery at the end, so a job that is never ended sends nothing.
    std::string endDocument() override { return deliver(target_, title_, cups::kRawFormat, ".bin", data_); }

private:
    PrinterTarget target_;
    std::string title_;
    std::string data_;
};

}  // namespace

std::string SystemSpooler::defaultPrinterName() { return platform::defaultPrinterName(); }

std::unique_ptr<RawPrinter> SystemSpooler::openPrinter(const std::string& printerName) {
    PrinterTarget target = parsePrinterName(printerName);
    switch (target.kind) {
        // A CUPS queue that does not exist fails here, before any bytes are written. A local
        // device goes through resolveDevice at open, while network and folder targets are not
        // checked until delivery.
        case PrinterTarget::Kind::LocalDevice: resolveDevice(target); break;
        case PrinterTarget::Kind::CupsQueue:
            if (!cups::queueExists(printerName, printerTimeoutSeconds()))
                throw PrintError(cups::noQueueText(printerName));
            break;
        default: break;
    }
    return std::make_unique<RawJob>(std::move(target));
}

std::string SystemSpooler::printDocument(const std::string& printerName, const PrintDocument& document) {
    const PrinterTarget target = parsePrinterName(printerName);
    // Settings are read on each call, so changes to setting.ini apply to the next document.
    const PageSetup page{paperWidthMillimetres(), printWidthMillimetres()};
    if (wantsEscPos(target))
        return deliver(target, kDocumentTitle, cups::kRawFormat, ".bin",
                       escposRasterJob(renderRaster(document, page, printerDotsPerInch())), true);
    return deliver(target, kDocumentTitle, cups::kPdfFormat, ".pdf", renderPdf(document, page), true);
}

std::string describePrinter(const std::string& printerName) {
    const PrinterTarget target = parsePrinterName(printerName);
    std::string where;
    switch (target.kind) {
        case PrinterTarget::Kind::NetworkDevice: where = "network printer " + target.host + ":" + target.port; break;
        case PrinterTarget::Kind::LocalDevice:
            where = "device " + resolveDevice(target).string();
            (void)serialLine();  // a bad line setting fails here, not at the first receipt
            break;
        case PrinterTarget::Kind::Folder: where = "folder " + target.path.string(); break;
        case PrinterTarget::Kind::CupsQueue:
            if (!cups::queueExists(printerName, printerTimeoutSeconds()))
                throw PrintError(cups::noQueueText(printerName));
            where = "CUPS queue " + printerName;
            break;
    }
    // wantsEscPos may itself query CUPS or raise PrintError for a bad Format, so describing a
    // printer also checks that setting.
    return where + (wantsEscPos(target) ? ": receipts as ESC/POS raster" : ": receipts as PDF");
}

}  // namespace zan_pos::platform

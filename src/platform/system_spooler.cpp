/*
 * Routes print jobs by the parsed printer name; every path ends in deliver. deliver hands the
 * bytes to a device link, a job file in a folder or a CUPS submission, and answers a text saying
 * where they went. Raw jobs collect in a RawJob until endDocument and then go out in one piece.
 * Drawn documents become ESC/POS raster for devices and PDF for all other targets. Printer
 * settings are read anew on each call.
 */
#include "platform/system_spooler.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/cups_client.h"
#include "platform/device_link.h"
#include "platform/document_renderer.h"
#include "platform/escpos.h"
#include "platform/folder_printer.h"
#include "platform/printer_name.h"

namespace zan_pos::platform {

namespace {

constexpr std::string_view kDocumentTitle = "ZAN_POS receipt";

std::string deviceText(const PrinterTarget& target) { return "ESC/POS printer " + target.name; }

// Sends one job's bytes to wherever the target is.
std::string deliver(const PrinterTarget& target, std::string_view title, std::string_view format,
                    std::string_view extension, std::string_view data) {
    switch (target.kind) {
        case PrinterTarget::Kind::NetworkDevice:
        case PrinterTarget::Kind::LocalDevice:
            // Devices get the bytes directly within the configured timeout, and the answer names
            // the printer as it was given.
            sendToDevice(target, data, printerTimeoutSeconds());
            return deviceText(target);
        case PrinterTarget::Kind::Folder:
            return "file " + writeJobFile(target.path, title, extension, data).string();
        case PrinterTarget::Kind::CupsQueue: {
            const int job = cups::submitJob(target.name, title, format, data, printerTimeoutSeconds());
            return "CUPS queue " + target.name + ", job " + std::to_string(job);
        }
    }
    return {};
}

class RawJob final : public RawPrinter {
public:
    explicit RawJob(PrinterTarget target) : target_(std::move(target)) {}

    // Starting a document drops bytes from any earlier one, so a reused job sends only what was
    // written since.
    void startDocument(std::string_view documentName) override {
        title_ = std::string(documentName);
        data_.clear();
    }
    void write(std::string_view bytes) override { data_.append(bytes); }
    // All written bytes go out as one job in the raw format, with a .bin extension when they land
    // in a folder.
    std::string endDocument() override {
        return deliver(target_, title_, cups::kRawFormat, ".bin", data_);
    }

private:
    PrinterTarget target_;
    std::string title_;
    std::string data_;
};

}  // namespace

std::string SystemSpooler::defaultPrinterName() { return platform::defaultPrinterName(); }

std::unique_ptr<RawPrinter> SystemSpooler::openPrinter(const std::string& printerName) {
    PrinterTarget target = parsePrinterName(printerName);
    // Only local devices and CUPS queues are checked here; socket and folder targets get no check,
    // so their failures surface at endDocument.
    switch (target.kind) {
        case PrinterTarget::Kind::LocalDevice: {
            struct stat info {};
            if (::stat(target.path.c_str(), &info) != 0)
                throw PrintError("Printer " + printerName + ": " + std::strerror(errno));
            break;
        }
        case PrinterTarget::Kind::CupsQueue:
            if (!cups::queueExists(printerName, printerTimeoutSeconds()))
                throw PrintError("CUPS has no queue \"" + printerName + "\"");
            break;
        default: break;
    }
    return std::make_unique<RawJob>(std::move(target));
}

std::string SystemSpooler::printDocument(const std::string& printerName, const PrintDocument& document) {
    const PrinterTarget target = parsePrinterName(printerName);
    const PageSetup page{paperWidthMillimetres()};
    // Direct printers get the document drawn at the configured dots per inch and wrapped as
    // ESC/POS raster.
    if (target.kind == PrinterTarget::Kind::NetworkDevice || target.kind == PrinterTarget::Kind::LocalDevice)
        return deliver(target, kDocumentTitle, cups::kRawFormat, ".bin",
                       escposRasterJob(renderRaster(document, page, printerDotsPerInch())));
    return deliver(target, kDocumentTitle, cups::kPdfFormat, ".pdf", renderPdf(document, page));
}

}  // namespace zan_pos::platform

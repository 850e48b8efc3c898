#pragma once

#include "platform/print/spooler.h"

namespace zan_pos::platform {

// The spooler of this machine: the printer name says where a job goes (see
// printer_name.h). A drawn document becomes a PDF for a CUPS queue or a
// folder, and ESC/POS raster data followed by a cut for a printer driven
// directly; raw data goes everywhere unchanged.
class SystemSpooler final : public Spooler {
public:
    std::string defaultPrinterName() override;
    std::unique_ptr<RawPrinter> openPrinter(const std::string& printerName) override;
    std::string printDocument(const std::string& printerName, const PrintDocument& document) override;
};

// Where receipts for the named printer go and in what form, in words, found
// without printing anything; PrintError when the name leads nowhere (a /dev
// name that is no character device, an unknown queue, a bad setting).
std::string describePrinter(const std::string& printerName);

}  // namespace zan_pos::platform

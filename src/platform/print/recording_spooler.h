#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/print/spooler.h"

namespace zan_pos::platform {

// A spooler that prints nothing and remembers every job, for tests: install
// it with ScopedServices and read back the documents (documentRows) and raw
// jobs that reached it.
class RecordingSpooler final : public Spooler {
public:
    struct Document {
        std::string printer;
        PrintDocument document;
    };
    struct RawJob {
        std::string printer;
        std::string documentName;
        std::string bytes;
    };

    // What defaultPrinterName answers; empty: there is no default printer.
    std::string defaultPrinter = "Recorder";
    // Printers openPrinter and printDocument treat as not there.
    std::set<std::string> missingPrinters;
    // Every document job fails (a printer out of paper, a scheduler down).
    bool failDocuments = false;

    std::vector<Document> documents;
    std::vector<RawJob> rawJobs;

    std::string defaultPrinterName() override;
    std::unique_ptr<RawPrinter> openPrinter(const std::string& printerName) override;
    std::string printDocument(const std::string& printerName, const PrintDocument& document) override;
};

}  // namespace zan_pos::platform

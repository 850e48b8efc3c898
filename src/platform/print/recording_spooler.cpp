/*
 * Implements the test spooler. printDocument and openPrinter fail for an empty name or one listed
 * as missing. Raw jobs are gathered by a printer object that writes back into the spooler.
 */
#include "platform/print/recording_spooler.h"

namespace zan_pos::platform {

namespace {

class RecordingRawPrinter final : public RawPrinter {
public:
    // The spooler is held by reference, so it must outlive every printer it opened.
    RecordingRawPrinter(RecordingSpooler& owner, std::string printer) : owner_(owner) { job_.printer = std::move(printer); }
    void startDocument(std::string_view documentName) override {
        job_.documentName = std::string(documentName);
        job_.bytes.clear();
    }
    void write(std::string_view bytes) override { job_.bytes.append(bytes); }
    std::string endDocument() override {
        // The job is copied each time a document ends, so ending twice records it twice.
        owner_.rawJobs.push_back(job_);
        return "recorder " + job_.printer;
    }

private:
    RecordingSpooler& owner_;
    RecordingSpooler::RawJob job_;
};

}  // namespace

std::string RecordingSpooler::defaultPrinterName() {
    if (defaultPrinter.empty()) throw PrintError("No printer");
    return defaultPrinter;
}

// failDocuments does not reach raw jobs; only a missing name fails here.
std::unique_ptr<RawPrinter> RecordingSpooler::openPrinter(const std::string& printerName) {
    if (printerName.empty() || missingPrinters.count(printerName)) throw PrintError("No printer " + printerName);
    return std::make_unique<RecordingRawPrinter>(*this, printerName);
}

std::string RecordingSpooler::printDocument(const std::string& printerName, const PrintDocument& document) {
    if (failDocuments || printerName.empty() || missingPrinters.count(printerName))
        throw PrintError("Printer " + printerName + " failed");
    documents.push_back(Document{printerName, document});
    return "recorder " + printerName;
}

}  // namespace zan_pos::platform

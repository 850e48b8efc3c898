#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/print/print_document.h"

namespace zan_pos::platform {

// A print job that could not be done: no printer, a printer that is not
// there, a scheduler that refuses or does not answer. The text says which.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A printer opened for raw data: a named document whose bytes reach the
// printer unchanged, as one job, when the document ends. Nothing is sent
// before that, so a job abandoned part way sends nothing.
class RawPrinter {
public:
    virtual ~RawPrinter() = default;
    virtual void startDocument(std::string_view documentName) = 0;
    virtual void write(std::string_view bytes) = 0;
    // Sends the job; returns where it went, in words.
    virtual std::string endDocument() = 0;
};

// The print spooler: the default printer, raw jobs, and drawn documents.
class Spooler {
public:
    virtual ~Spooler() = default;
    // The default printer's name; PrintError when there is none.
    virtual std::string defaultPrinterName() = 0;
    // PrintError when the printer cannot be reached by that name.
    virtual std::unique_ptr<RawPrinter> openPrinter(const std::string& printerName) = 0;
    // Renders the document for the printer and sends it as one job; returns
    // where it went, in words.
    virtual std::string printDocument(const std::string& printerName, const PrintDocument& document) = 0;
};

}  // namespace zan_pos::platform

#pragma once

#include <string>
#include <string_view>

#include "platform/print/print_document.h"

namespace zan_pos::platform {

// The default printer seen as a drawing page with a current position in
// twips (1/1440 inch). What is drawn is recorded; end document hands it to
// the spooler for the default printer as one job. The font persists from
// document to document; the position starts at the top-left of each.
class PrintSurface {
public:
    void setFontName(std::string name) { fontName_ = std::move(name); }
    const std::string& fontName() const { return fontName_; }
    void setFontSize(double points);
    double fontSize() const { return fontSize_; }
    void setBold(bool bold) { bold_ = bold; }
    bool bold() const { return bold_; }

    void setCurrentX(double twips) { x_ = twips; }
    void setCurrentY(double twips) { y_ = twips; }
    double currentX() const { return x_; }
    double currentY() const { return y_; }

    // Prints the text at the current position and ends the line: the
    // position moves to the left edge, one line of the current font lower. A
    // CR LF inside the text ends a line there too.
    void printLine(std::string_view text);

    // Sends what was drawn to the default printer as one job and starts a
    // new document; returns where the job went, in words. Raises PrintError
    // when it cannot be printed (the drawing is dropped either way).
    std::string endDocument();
    // Drops what was drawn since the last end document.
    void discardDocument();

    const PrintDocument& document() const { return document_; }

private:
    void placeRun(std::string_view text);

    std::string fontName_ = "Arial";
    double fontSize_ = 10;
    bool bold_ = false;
    double x_ = 0;
    double y_ = 0;
    PrintDocument document_;
};

}  // namespace zan_pos::platform

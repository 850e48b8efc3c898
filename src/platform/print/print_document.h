#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zan_pos::platform {

// One piece of text as the drawing surface placed it: its top-left corner in
// twips (1/1440 inch) from the top-left of the printable area, and the font
// in force when it was printed. An empty text stands for a line that was
// ended with nothing on it.
struct TextRun {
    double xTwips = 0;
    double yTwips = 0;
    std::string fontName;
    double fontSize = 0;  // points
    bool bold = false;
    std::string text;
};

// A document as it was drawn, ready to be rendered for any printer.
struct PrintDocument {
    std::vector<TextRun> runs;
    double bottomTwips = 0;  // the lowest point any line reached
};

// The document read as rows: runs on the same line (same Y, in the order
// they were printed) joined by `cellSeparator`, rows from top to bottom in the
// order printed. Blank lines are empty rows.
std::vector<std::string> documentRows(const PrintDocument& document, std::string_view cellSeparator = "\t");

}  // namespace zan_pos::platform

/*
 * Reads a drawn document back as text rows. A new row starts whenever a run's Y differs from the
 * run before it, so runs at Y 0, 0 and 230 give two rows.
 */
#include "platform/print/print_document.h"

namespace zan_pos::platform {

std::vector<std::string> documentRows(const PrintDocument& document, std::string_view cellSeparator) {
    std::vector<std::string> rows;
    bool haveRow = false;
    double rowY = 0;
    for (const TextRun& run : document.runs) {
        if (haveRow && run.yTwips == rowY) {
            rows.back().append(cellSeparator).append(run.text);
            continue;
        }
        rows.push_back(run.text);
        rowY = run.yTwips;
        haveRow = true;
    }
    return rows;
}

}  // namespace zan_pos::platform

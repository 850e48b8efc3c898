/*
 * Lays out bilingual receipts on a print surface, one document per copy. Each public print method
 * runs its body through printing, which turns a false answer or an exception into PrintSuccess
 * false and a dropped document. The section printers read their JSON member record by record and
 * pass each record as tab-separated cells to printRow, which places the cells at fixed column
 * starts. The reprint and footer flags and the column tables persist between calls; print calls
 * change the flags too, and IfInitPrinter restores them.
 */
#include "printing/cls_receipt_printer.h"

#include <cmath>

#include "frame/class_builder.h"
#include "central/mdl_central.h"
#include "frame/registry.h"
#include "platform/print/spooler.h"
#include "printing/json_section.h"
#include "printing/receipt_texts.h"

namespace zan_pos {

namespace txt = receipt_text;

namespace {

// Column starts are single precision, and so is their product with this.
constexpr float kTwipsPerInch = 1440;

// The name fields of one "EngName"/"ChiName"/"Value" record.
struct NamedValue {
    std::string eng, chi, value;
};

// Reads the three fields of one record of the given member; the callers number records from 1.
NamedValue namedValue(JsonSection& section, std::int16_t record, std::string_view member) {
    return {section.field(record, "EngName", member), section.field(record, "ChiName", member),
            section.field(record, "Value", member)};
}

// Joins parts with tabs, which printRow takes as cell boundaries: {"Fee", "Chi", ":", "$5"}
// becomes four cells.
std::string cells(std::initializer_list<std::string_view> parts) {
    std::string row;
    for (auto p = parts.begin(); p != parts.end(); ++p) {
        if (p != parts.begin()) row.push_back('\t');
        row.append(*p);
    }
    return row;
}

}  // namespace

const ClassInfo& clsReceiptPrinter::describe() {
    using R = clsReceiptPrinter;
    static const ClassInfo info =
        ClassBuilder<R>("clsReceiptPrinter", ids::kReceiptPrinter)
            .method("mtdPrintReceipt", &R::mtdPrintReceipt,
                    {"strHeaderDetailJSON", optional("strReceiptDetailJSON", ""), optional("strChargeDetailJSON", ""),
                     optional("strUnitDetailJSON", ""), optional("strPaymentDetailJSON", "")})
            .method("mtdPrint100022ErrReceipt", &R::mtdPrint100022ErrReceipt,
                    {"intTxnAmt", "strReceiptNo", "strUsrID", "strDevID", "strOctopusID", "strShopID"})
            .method("IfInitPrinter", &R::IfInitPrinter)
            .method("mtdTestPrinter", &R::mtdTestPrinter)
            .method("mtdPrintErrReceipt", &R::mtdPrintErrReceipt,
                    {"strHeaderDetailJSON", "strReceiptDetailJSON", "strErrorCode", "strErrorDesc", "strOctopusID",
                     "strOctopusHotline", optional("blnDoublePrint", false)})
            .get("PrintSuccess", &R::PrintSuccess)
            .get("PrintErrDesc", &R::PrintErrDesc)
            .put("Reprint", &R::Reprint, Param("value"))
            .get("Footer", &R::Footer)
            .put("Footer", &R::SetFooter, Param("value"))
            .build();
    return info;
}

// Other exceptions are swallowed with no text, so PrintErrDesc keeps what it held. On success
// PrintSuccess is left to the body, which sets it itself.
bool clsReceiptPrinter::printing(const std::function<bool()>& body) {
    try {
        if (body()) {
            // The printer's last complaint no longer holds once a receipt printed.
            if (printerFailureShown_) printErrDesc_.clear();
            printerFailureShown_ = false;
            return true;
        }
    } catch (const platform::PrintError& e) {
        // Why the printer could not take the job; the caller has no other way to learn it.
        printErrDesc_ = e.what();
        printerFailureShown_ = true;
    } catch (const std::exception&) {
    }
    surface_.discardDocument();
    printSuccess_ = false;
    return false;
}

void clsReceiptPrinter::showWrongPrinterType() {
    printErrDesc_ = std::string(txt::kWrongPrinterType);
    // Clearing the flag is what keeps this text: after a success, printing clears PrintErrDesc
    // only when the flag is set.
    printerFailureShown_ = false;
}

// Restores the defaults a print run expects: no reprint mark, footer on, the body font, and both
// column tables in inches.
void clsReceiptPrinter::IfInitPrinter() {
    reprint_ = false;
    footer_ = true;
    surface_.setFontName(std::string(txt::kFontName));
    surface_.setFontSize(txt::kBodySize);
    sngColumnA_ = {0.0f, 0.75f, 1.25f, 1.5f};
    sngColumnB_ = {0.0f, 1.0f, 1.75f, 1.9f};
}

void clsReceiptPrinter::printRow(const Columns& columns, std::string_view row) {
    // All cells of a row print at one Y, rounded once, so a line ended by one cell does not push
    // the next cell down. Example: after IfInitPrinter the second cell of a B row starts at 1.0 *
    // 1440 = 1440 twips and the third at 1.75 * 1440 = 2520.
    const double y = std::nearbyint(surface_.currentY());
    std::size_t k = 0;
    for (;;) {
        const auto tab = row.find('\t');
        // A cell beyond the last column has no X of its own: it stays at the
        // left edge where the previous cell's line ended.
        if (k < columns.size()) surface_.setCurrentX(static_cast<float>(columns[k] * kTwipsPerInch));
        surface_.setCurrentY(y);
        surface_.printLine(row.substr(0, tab));
        if (tab == std::string_view::npos) return;
        row.remove_prefix(tab + 1);
        ++k;
    }
}

// A missing member sets the wrong-type text and answers false before anything prints; otherwise
// each record becomes a four-cell A row.
bool clsReceiptPrinter::mtdPrintReceiptDetail(const std::string& json) {
    JsonSection section(json);
    if (!section.has(txt::kReceiptDetail)) {
        showWrongPrinterType();
        return false;
    }
    const std::int16_t n = section.count(txt::kReceiptDetail);
    for (std::int16_t i = 1; i <= n; ++i) {
        const NamedValue r = namedValue(section, i, txt::kReceiptDetail);
        mtdPrintRowA(cells({r.eng, r.chi, txt::kColon, r.value}));
    }
    return true;
}

bool clsReceiptPrinter::mtdPrintChargeDetail(const std::string& json) {
    JsonSection section(json);
    if (!section.has(txt::kChargeDetail)) {
        showWrongPrinterType();
        return false;
    }
    const std::int16_t n = section.count(txt::kChargeDetail);
    for (std::int16_t i = 1; i <= n; ++i) {
        const NamedValue r = namedValue(section, i, txt::kChargeDetail);
        // A record with neither name gets a blank in place of the colon, so a value-only line
        // shows no stray separator.
        const bool named = !r.eng.empty() || !r.chi.empty();
        mtdPrintRowA(cells({r.eng, " " + r.chi, named ? txt::kColon : std::string_view(" "), r.value}));
    }
    if (section.has(txt::kItems)) {
        const std::int16_t items = section.count(txt::kItems);
        for (std::int16_t i = 1; i <= items; ++i) {
            const std::string id = section.field(i, "TxnID", txt::kItems);
            const std::string name = section.field(i, "ItemName", txt::kItems);
            const std::string amount = section.field(i, "amount", txt::kItems);
            const std::string type = section.field(i, "TxnType", txt::kItems);
            const std::string extra = section.field(i, "Extra", txt::kItems);
            // Items print as one cell at the left edge. "T1", "Bag", amount "5" and type "Sale"
            // give "      T1  Bag(5) (Sale)" followed by Extra; an empty amount or type drops its
            // bracket.
            std::string row = "      " + id + "  " + name;
            if (!amount.empty() && !type.empty()) row += "(" + amount + ") (" + type + ")";
            else if (!type.empty()) row += "(" + type + ")";
            else if (!amount.empty()) row += "(" + amount + ")";
            mtdPrintRowB(row + extra);
        }
    }
    mtdPrintRowB(txt::kLineEnd);
    return true;
}

bool clsReceiptPrinter::mtdPrintUnitDetail(const std::string& json) {
    JsonSection section(json);
    if (!section.has(txt::kUnitDetail)) {
        showWrongPrinterType();
        return false;
    }
    const std::int16_t n = section.count(txt::kUnitDetail);
    for (std::int16_t i = 1; i <= n; ++i) {
        const NamedValue r = namedValue(section, i, txt::kUnitDetail);
        // Only two cells: the Chinese name, colon and value share the cell at column B's 1.0 inch.
        mtdPrintRowB(cells({r.eng, r.chi + "   " + std::string(txt::kColon) + r.value}));
    }
    mtdPrintRowB(txt::kLineEnd);
    return true;
}

bool clsReceiptPrinter::mtdPrintPaymentDetail(const std::string& json) {
    JsonSection section(json);
    if (!section.has(txt::kPaymentDetail)) {
        showWrongPrinterType();
        return false;
    }
    const std::int16_t n = section.count(txt::kPaymentDetail);
    for (std::int16_t i = 1; i <= n; ++i) {
        const NamedValue r = namedValue(section, i, txt::kPaymentDetail);
        mtdPrintRowB(cells({r.eng, r.chi, txt::kColon, r.value}));
    }
    return true;
}

void clsReceiptPrinter::printTitles(const std::string& engName, std::string title, const std::string& chiName,
                                    std::string chineseTitle) {
    surface_.printLine(engName);
    // The reprint marks go on the titles only, not on the names.
    if (reprint_) title += txt::kReprintMark;
    surface_.printLine(title);
    surface_.printLine(mtdCutAtNull(chiName));
    if (reprint_) chineseTitle += txt::kReprintMarkChi;
    surface_.printLine(chineseTitle);
    surface_.printLine(txt::kLineEnd);
    surface_.printLine(txt::kRule);
}

bool clsReceiptPrinter::mtdPrintReceipt(const std::string& strHeaderDetailJSON,
                                        const std::string& strReceiptDetailJSON,
                                        const std::string& strChargeDetailJSON, const std::string& strUnitDetailJSON,
                                        const std::string& strPaymentDetailJSON) {
    return printing([&] {
        JsonSection header(strHeaderDetailJSON);
        // A header with anything but exactly one record prints nothing and answers false.
        if (header.count(txt::kHeaderDetail) != 1) return false;
        const NamedValue h = namedValue(header, 1, txt::kHeaderDetail);
        // The card-log header value prints a single copy with card-log titles. It also turns the
        // footer off for this and later receipts, until Footer is set again or IfInitPrinter runs.
        const bool cardLog = h.value == txt::kCheckOctopus;
        for (int c = 1; c <= 2; ++c) {
            // Each copy starts a fresh document from the top of the page, and endDocument finishes
            // it at the end of the pass.
            surface_.discardDocument();
            surface_.setCurrentY(0);
            std::string title, chineseTitle;
            if (cardLog) {
                footer_ = false;
                // Setting c to 2 makes this the last pass.
                c = 2;
                title = txt::kCardLog;
                chineseTitle = txt::kCardLogChi;
            } else {
                title = c == 1 ? txt::kOfficialReceipt : txt::kReceiptCopies;
                chineseTitle = c == 1 ? txt::kOfficialReceiptChi : txt::kReceiptCopiesChi;
            }
            // reprint_ is only set here, never cleared, so one reprint header marks every later
            // receipt until Reprint(false) or IfInitPrinter.
            if (h.value == txt::kReprintValue) reprint_ = true;
            printTitles(h.eng, std::move(title), h.chi, std::move(chineseTitle));
            if (!strReceiptDetailJSON.empty()) {
                if (!mtdPrintReceiptDetail(strReceiptDetailJSON)) return false;
                surface_.printLine(txt::kLineEnd);
            }
            // A section that fails half-way leaves its pass unfinished, and printing discards it;
            // a copy already passed to endDocument is not taken back.
            if (!strChargeDetailJSON.empty() && !mtdPrintChargeDetail(strChargeDetailJSON)) return false;
            if (!strUnitDetailJSON.empty() && !mtdPrintUnitDetail(strUnitDetailJSON)) return false;
            if (!strPaymentDetailJSON.empty()) {
                if (!mtdPrintPaymentDetail(strPaymentDetailJSON)) return false;
                if (cardLog) mtdPrintRowB(txt::kLineEnd);
            }
            if (footer_) {
                surface_.printLine(txt::kRule);
                surface_.printLine(txt::kThankYou);
                surface_.printLine(txt::kEndOfReceipt);
            }
            surface_.endDocument();
        }
        // PrintSuccess becomes true only after every copy has been ended.
        printSuccess_ = true;
        return true;
    });
}

bool clsReceiptPrinter::mtdTestPrinter() {
    // Prints a receipt from fixed test texts with a header and receipt detail only, so there are
    // no charge, unit or payment sections.
    printSuccess_ = mtdPrintReceipt(std::string(txt::kTestHeader), std::string(txt::kTestReceiptDetail), "", "", "");
    return printSuccess_;
}

ZAN_POS_REGISTER_CLASS(clsReceiptPrinter)

}  // namespace zan_pos

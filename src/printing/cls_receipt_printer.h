#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frame/object.h"
#include "platform/print/print_surface.h"

namespace zan_pos {

// Bilingual sale receipts, error receipts and the incomplete-transaction
// notice on the default printer. Each section of a receipt arrives as JSON
// text and is read through its own clsJSON.
class clsReceiptPrinter : public Object {
public:
    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    bool mtdPrintReceipt(const std::string& strHeaderDetailJSON, const std::string& strReceiptDetailJSON,
                         const std::string& strChargeDetailJSON, const std::string& strUnitDetailJSON,
                         const std::string& strPaymentDetailJSON);
    bool mtdPrint100022ErrReceipt(std::int32_t intTxnAmt, const std::string& strReceiptNo,
                                  const std::string& strUsrID, const std::string& strDevID,
                                  const std::string& strOctopusID, const std::string& strShopID);
    void IfInitPrinter();
    bool mtdTestPrinter();
    bool mtdPrintErrReceipt(const std::string& strHeaderDetailJSON, const std::string& strReceiptDetailJSON,
                            const std::string& strErrorCode, const std::string& strErrorDesc,
                            const std::string& strOctopusID, const std::string& strOctopusHotline,
                            bool blnDoublePrint);

    bool PrintSuccess() const { return printSuccess_; }
    std::string PrintErrDesc() const { return printErrDesc_; }
    void Reprint(bool value) { reprint_ = value; }
    bool Footer() const { return footer_; }
    void SetFooter(bool value) { footer_ = value; }

private:
    using Columns = std::array<float, 4>;  // inches

    // Runs a print method: any failure drops the unfinished document and
    // answers false with PrintSuccess false.
    bool printing(const std::function<bool()>& body);
    // A section without its member: the one text PrintErrDesc keeps for good.
    void showWrongPrinterType();

    void printRow(const Columns& columns, std::string_view row);
    void mtdPrintRowA(std::string_view row) { printRow(sngColumnA_, row); }
    void mtdPrintRowB(std::string_view row) { printRow(sngColumnB_, row); }

    bool mtdPrintReceiptDetail(const std::string& json);
    bool mtdPrintChargeDetail(const std::string& json);
    bool mtdPrintUnitDetail(const std::string& json);
    bool mtdPrintPaymentDetail(const std::string& json);

    // The four title lines and the rule every receipt starts with.
    void printTitles(const std::string& engName, std::string title, const std::string& chiName,
                     std::string chineseTitle);

    Columns sngColumnA_{};
    Columns sngColumnB_{};
    bool reprint_ = false;
    bool footer_ = false;
    bool printSuccess_ = false;
    std::string printErrDesc_;
    bool printerFailureShown_ = false;  // PrintErrDesc holds a printer's failure text
    platform::PrintSurface surface_;
};

}  // namespace zan_pos

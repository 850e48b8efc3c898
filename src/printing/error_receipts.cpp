// The two receipts for failed card payments: the bilingual error receipt and
// the customer notice for an incomplete transaction.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "central/mdl_central.h"
#include "frame/variant.h"
#include "printing/cls_receipt_printer.h"
#include "printing/json_section.h"
#include "printing/receipt_texts.h"

namespace zan_pos {

namespace txt = receipt_text;

namespace {

// An amount in tenths as dollars: "$" and at least one integer digit with
// exactly two decimals (125 -> $12.50).
std::string dollarsFromTenths(std::int32_t tenths) {
    // Widening to 64 bits before llabs keeps the most negative 32-bit amount from overflowing.
    // Example: 125 gives 12 and 5, printed "$12.50"; -7 gives "$-0.70", with the sign after the
    // dollar.
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(tenths));
    char text[32];
    // The trailing 0 is literal: tenths carry one decimal, so the second decimal is always zero.
    std::snprintf(text, sizeof text, "$%s%lld.%lld0", tenths < 0 ? "-" : "", static_cast<long long>(magnitude / 10),
                  static_cast<long long>(magnitude % 10));
    return text;
}

// The device number in upper-case hexadecimal without leading zeros; a text
// that is not a number raises a type mismatch.
std::string deviceHex(const std::string& devId) {
    // A negative number comes out in two's complement: -1 prints as FFFFFFFF and 255 as FF.
    const std::uint32_t value = static_cast<std::uint32_t>(Variant(devId).toI4());
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

}  // namespace

bool clsReceiptPrinter::mtdPrintErrReceipt(const std::string& strHeaderDetailJSON,
                                           const std::string& strReceiptDetailJSON, const std::string& strErrorCode,
                                           const std::string& strErrorDesc, const std::string& strOctopusID,
                                           const std::string& strOctopusHotline, bool blnDoublePrint) {
    return printing([&] {
        JsonSection header(strHeaderDetailJSON);
        // As with sale receipts, a header with other than one record answers false.
        if (header.count(txt::kHeaderDetail) != 1) return false;
        const std::string eng = header.field(1, "EngName", txt::kHeaderDetail);
        const std::string chi = header.field(1, "ChiName", txt::kHeaderDetail);
        const std::string value = header.field(1, "Value", txt::kHeaderDetail);
        for (int c = 1; c <= 2; ++c) {
            surface_.discardDocument();
            surface_.setCurrentY(0);
            std::string title, chineseTitle;
            // Without double printing, setting c to 2 ends the loop after this one pass. With it,
            // an original and a copy print, each with its own titles.
            if (blnDoublePrint) {
                title = c == 1 ? txt::kOfficialErrorReceipt : txt::kErrorReceiptCopies;
                chineseTitle = c == 1 ? txt::kOfficialErrorReceiptChi : txt::kErrorReceiptCopiesChi;
            } else {
                c = 2;
                title = txt::kErrorReceipt;
                chineseTitle = txt::kErrorReceiptChi;
            }
            // A reprint header sets reprint_ for good, which marks this and every later receipt
            // until it is cleared.
            if (value == txt::kReprintValue) reprint_ = true;
            printTitles(eng, std::move(title), chi, std::move(chineseTitle));
            if (!strReceiptDetailJSON.empty()) {
                if (!mtdPrintReceiptDetail(strReceiptDetailJSON)) return false;
                surface_.printLine(txt::kLineEnd);
            }
            surface_.printLine(std::string(txt::kErrorCodeLabel) + strErrorCode);
            // An empty description falls back to the text that mtdGetErrDesc gives for the code.
            surface_.printLine(strErrorDesc.empty() ? mtdGetErrDesc(strErrorCode) : strErrorDesc);
            surface_.printLine(std::string(txt::kCardIdLabel) + strOctopusID);
            surface_.printLine(txt::kRule);
            // The hotline number prints once under the English line and again under the Chinese
            // one.
            surface_.printLine(txt::kContactHotline);
            surface_.printLine(strOctopusHotline);
            surface_.printLine(txt::kContactHotlineChi);
            surface_.printLine(strOctopusHotline);
            surface_.printLine(txt::kEndOfReceipt);
            surface_.endDocument();
        }
        printSuccess_ = true;
        return true;
    });
}

bool clsReceiptPrinter::mtdPrint100022ErrReceipt(std::int32_t intTxnAmt, const std::string& strReceiptNo,
                                                 const std::string& strUsrID, const std::string& strDevID,
                                                 const std::string& strOctopusID, const std::string& strShopID) {
    return printing([&] {
        // A single document: this notice has no copies, titles or reprint marks, and it ignores
        // the Footer setting.
        surface_.discardDocument();
        surface_.setCurrentY(0);
        // The heading is large and bold; body size and normal weight come back before any other
        // line prints.
        surface_.setFontSize(txt::kImportantSize);
        surface_.setBold(true);
        surface_.printLine(txt::kImportant);
        surface_.setFontSize(txt::kBodySize);
        surface_.setBold(false);
        surface_.printLine(txt::kLineEnd);

        const auto labelled = [&](std::string_view label, const std::string& value) {
            // Two tabs put the label at column B's first start, an empty cell at the second and
            // the value at the third; after IfInitPrinter those are 0, 1.0 and 1.75 inches (2520
            // twips).
            mtdPrintRowB(std::string(label) + "\t\t" + value);
        };
        labelled(txt::kOctopusNoLabel, strOctopusID);
        labelled(txt::kDeviceNoLabel, deviceHex(strDevID));
        labelled(txt::kWorkStationLabel, strShopID);
        labelled(txt::kCashierLabel, strUsrID);
        labelled(txt::kTransactionIdLabel, strReceiptNo);
        labelled(txt::kAmountLabel, dollarsFromTenths(intTxnAmt));
        surface_.printLine(txt::kLineEnd);

        // Each block sets its own size, prints every line of its list and ends with the line-end
        // text. The blocks alternate notice and body sizes and finish at body size.
        const auto block = [&](double size, const auto& lines) {
            surface_.setFontSize(size);
            for (std::string_view line : lines) surface_.printLine(line);
            surface_.printLine(txt::kLineEnd);
        };
        block(txt::kNoticeSize, txt::kNoticeChi);
        block(txt::kBodySize, txt::kAdviceChi);
        block(txt::kNoticeSize, txt::kNoticeEng);
        block(txt::kBodySize, txt::kAdviceEng);
        surface_.printLine(txt::kNoticeEnd);
        surface_.endDocument();
        printSuccess_ = true;
        return true;
    });
}

}  // namespace zan_pos

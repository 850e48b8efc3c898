/*
 * Builds one string holding every character the receipts can print. It starts with the printable
 * ASCII range and then appends the fixed receipt texts one after another. Repeated characters are
 * kept, so the result is only meant as a character inventory.
 */
#include "printing/receipt_characters.h"

#include "printing/receipt_texts.h"

namespace zan_pos::receipt_text {

std::string charactersInUse() {
    std::string text;
    // Space through '~' adds 95 characters. '~' is below the char maximum, so the increment past
    // it cannot wrap and the loop ends.
    for (char c = ' '; c <= '~'; ++c) text += c;
    for (std::string_view t :
         {kColon, kOfficialReceipt, kReceiptCopies, kCardLog, kOfficialReceiptChi, kReceiptCopiesChi, kCardLogChi,
          kReprintMark, kReprintMarkChi, kThankYou, kEndOfReceipt, kTestHeader, kTestReceiptDetail,
          kOfficialErrorReceipt, kErrorReceiptCopies, kErrorReceipt, kOfficialErrorReceiptChi,
          kErrorReceiptCopiesChi, kErrorReceiptChi, kErrorCodeLabel, kCardIdLabel, kContactHotline,
          kContactHotlineChi, kImportant, kOctopusNoLabel, kDeviceNoLabel, kWorkStationLabel, kCashierLabel,
          kTransactionIdLabel, kAmountLabel, kNoticeEnd})
        text += t;
    // The notice and advice texts are arrays of lines, so each line is appended separately.
    for (std::string_view t : kNoticeChi) text += t;
    for (std::string_view t : kAdviceChi) text += t;
    for (std::string_view t : kNoticeEng) text += t;
    for (std::string_view t : kAdviceEng) text += t;
    return text;
}

}  // namespace zan_pos::receipt_text

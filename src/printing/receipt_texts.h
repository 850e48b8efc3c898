/*
 * Holds the fixed strings and sizes that receipt printing uses: the font, the rule line, bilingual
 * titles and labels, the section member names found in receipt JSON, a complete test receipt in
 * JSON, and the incomplete-transaction notice as arrays of printed lines. Non-ASCII texts are
 * UTF-8 byte strings. receipt_characters.cpp concatenates most of these texts to list what the
 * font must draw. Any new printed text that uses new characters should therefore be added to that
 * list too.
 */
#pragma once

#include <array>
#include <string_view>

// Every fixed text the receipts print, defined once.
namespace zan_pos::receipt_text {

inline constexpr std::string_view kFontName = "Arial";
// kBodySize is the size for ordinary lines; kImportantSize and kNoticeSize below are the larger
// sizes used by the notice.
inline constexpr double kBodySize = 8;

inline constexpr std::string_view kRule = "========================================";  // 40 "="
inline constexpr std::string_view kLineEnd = "\r\n";
// size() counts bytes, so this one character reports 3. Any width computed from size() counts it
// as three.
inline constexpr std::string_view kColon = "\xEF\xBC\x9A";  // full-width colon U+FF1A

// Header values with a meaning.
inline constexpr std::string_view kCheckOctopus = "CheckOctopus";
inline constexpr std::string_view kReprintValue = "Reprint";

// Section members.
inline constexpr std::string_view kHeaderDetail = "headerDetail";
// These names are the arrays a section's JSON holds. The test texts below use the same spellings
// for headerDetail and receiptDetail.
inline constexpr std::string_view kReceiptDetail = "receiptDetail";
inline constexpr std::string_view kChargeDetail = "chargeDetail";
inline constexpr std::string_view kItems = "items";
inline constexpr std::string_view kUnitDetail = "unitDetail";
inline constexpr std::string_view kPaymentDetail = "paymentDetail";

inline constexpr std::string_view kWrongPrinterType = "Wrong Printer Type";

// Sale receipt titles.
inline constexpr std::string_view kOfficialReceipt = "Official Receipt";
inline constexpr std::string_view kReceiptCopies = "Receipt Copies";
inline constexpr std::string_view kCardLog = "Octopus Card Log";
// Here size() is also a byte count: "正式收據" is 4 characters but 12 bytes.
inline constexpr std::string_view kOfficialReceiptChi = "正式收據";
inline constexpr std::string_view kReceiptCopiesChi = "收據副本";
inline constexpr std::string_view kCardLogChi = "八達通卡查詢";
// The English mark carries its own leading space and the Chinese mark has none.
inline constexpr std::string_view kReprintMark = " (Reprint)";
inline constexpr std::string_view kReprintMarkChi = "(重印)";
// One line holds both languages, separated by two spaces.
inline constexpr std::string_view kThankYou = "Thank You for Your Patronage  多謝惠顧";
inline constexpr std::string_view kEndOfReceipt = "End of Receipt";

// The test receipt.
inline constexpr std::string_view kTestHeader =
    R"({"headerDetail":[{"EngName":"Testing", "ChiName":"測試列印", "Value":""}]})";
// Adjacent raw literals join into one JSON text with five records, each holding EngName, ChiName
// and Value. The commas between records and the closing "]}" sit inside the literals, so adding or
// removing a record means editing them as well.
inline constexpr std::string_view kTestReceiptDetail =
    R"({"receiptDetail":[{"EngName":"Receipt Time", "ChiName":"收據時間", "Value":"99.9.99 99:99:99 PM"},)"
    R"({"EngName":"WorkStation", "ChiName":"工作站", "Value":"Testing Club"},)"
    R"({"EngName":"Operator", "ChiName":"工作人員", "Value":"tessaly_test_opr1"},)"
    R"({"EngName":"Transaction ID", "ChiName":"交易編號", "Value":"999999"},)"
    R"({"EngName":"Device ID", "ChiName":"收費器", "Value":"9999999"}]})";

// Error receipt.
inline constexpr std::string_view kOfficialErrorReceipt = "Official Error Receipt";
inline constexpr std::string_view kErrorReceiptCopies = "Error Receipt Copies";
inline constexpr std::string_view kErrorReceipt = "Error Receipt";
inline constexpr std::string_view kOfficialErrorReceiptChi = "正式錯誤信息收據";
inline constexpr std::string_view kErrorReceiptCopiesChi = "錯誤信息收據副本";
inline constexpr std::string_view kErrorReceiptChi = "錯誤信息收據";
// The English labels end in ": ", so the value can follow directly.
inline constexpr std::string_view kErrorCodeLabel = "Error Code: ";
inline constexpr std::string_view kCardIdLabel = "Octopus CardID: ";
inline constexpr std::string_view kContactHotline = "Please contact Octopus Customer Hotline";
inline constexpr std::string_view kContactHotlineChi = "請聯絡八達通客戶服務熱線:";

// Incomplete-transaction notice.
inline constexpr std::string_view kImportant = "IMPORTANT 注意";
inline constexpr double kImportantSize = 12;
inline constexpr double kNoticeSize = 10;
inline constexpr std::string_view kOctopusNoLabel = "八達通卡號碼 Octopus no:";
inline constexpr std::string_view kDeviceNoLabel = "收費器 Device no:";
inline constexpr std::string_view kWorkStationLabel = "工作站 WorkStation:";
inline constexpr std::string_view kCashierLabel = "工作人員 Cashier:";
inline constexpr std::string_view kTransactionIdLabel = "交易編號 Transaction ID:";
inline constexpr std::string_view kAmountLabel = "金額 amount:";
// Each element is one printed line, and a sentence may continue on the next element, so order
// matters. The size is part of the type: fewer initialisers compile and leave empty trailing
// lines, while more fail to compile.
inline constexpr std::array<std::string_view, 4> kNoticeChi = {
    "交易不成功，但金額可能已從卡內", "扣除。", "請再次拍卡。待交易完成後，收據", "會自動列印。"};
inline constexpr std::array<std::string_view, 6> kAdviceChi = {
    "如再次拍卡後交易仍然未能完成:", "1)請操作員檢查最後四次交易記錄", "及檢查有關金額有否從卡內扣除",
    "2)客戶如有任何查詢，請保留此存", "根致電八達通顧客服務熱線 ", "2266 2222"};
// Several lines end in a space, kept inside the string.
inline constexpr std::array<std::string_view, 6> kNoticeEng = {
    "Transaction cannot be completed ", "but money may have been deducted ", "from your Octopus.",
    "Please present your Octopus again. ", "A receipt will be printed when the ", "transaction is completed."};
inline constexpr std::array<std::string_view, 7> kAdviceEng = {
    "If the transaction cannot be completed:", "1)Ask the cashier to check your Octopus's ",
    "last four transactions and check if money ", "was deducted.", "2) For any enquiries, please keep this ",
    "printout and call the Octopus Customer ", "Hotline on 2266 2222"};
inline constexpr std::string_view kNoticeEnd = "***************END***************";

}  // namespace zan_pos::receipt_text

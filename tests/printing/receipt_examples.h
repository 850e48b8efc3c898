/*
 * Pairs receipt inputs with the rows each printed document must hold. The section constants are
 * JSON in the shape mtdPrintReceipt takes, each an array member of EngName/ChiName/Value records.
 * titles builds the seven-row title block, and concat joins it with section rows and kFooter into
 * whole documents. kReceipts lists the cases the content tests run, while errorReceipt and notice
 * build fixed texts in which only a few fields vary.
 */
#pragma once

// Example receipts with the rows each printed document must hold (cells
// joined by TAB, blank lines as empty rows), shared by the tests that read
// the recorded documents and the tests that read the PDFs back.

#include <string>
#include <vector>

#include "frame/variant.h"

namespace zan_pos::test {
// It sits in the outer namespace so that code which skips `using namespace examples` can still
// reach it.
inline const std::string kRule(40, '=');
}

namespace zan_pos::test::examples {

using Rows = std::vector<std::string>;

// An empty Value gives the plain official receipt and its copy.
inline const std::string kHeader = R"({"headerDetail":[{"EngName":"Sunrise Club", "ChiName":"旭日會所", "Value":""}]})";
inline const std::string kThanks = "Thank You for Your Patronage  多謝惠顧";

inline std::string headerWith(const std::string& value) {
    // The value is spliced into the JSON unescaped, so it must hold no quote or backslash;
    // "CheckOctopus" selects the card log and "Reprint" the reprinted titles.
    return R"({"headerDetail":[{"EngName":"Sunrise Club", "ChiName":"旭日會所", "Value":")" + value + R"("}]})";
}

inline Rows titles(const std::string& eng, const std::string& chi) {
    // Seven rows in a fixed order: English club name, English title, Chinese club name, Chinese
    // title, two blank rows, then the rule.
    return {"Sunrise Club", eng, "旭日會所", chi, "", "", kRule};
}

inline Rows concat(std::initializer_list<Rows> parts) {
    Rows out;
    // The parts are appended in the order they are listed, and an empty part adds nothing.
    for (const Rows& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The official receipt and its copy both end with this footer; the card log ends with two blank
// rows instead.
inline const Rows kFooter = {kRule, kThanks, "End of Receipt"};

struct ReceiptCase {
    const char* name;
    std::vector<std::string> sections;  // header, receipt, charge, unit, payment (trailing ones may be left out)
    // One Rows per printed document, in the order they are spooled.
    std::vector<Rows> documents;
};

inline const std::string kReceiptDetail =
    R"({"receiptDetail":[{"EngName":"Receipt No", "ChiName":"收據編號", "Value":"R-0001"}]})";
inline const std::string kChargeDetail = R"({"chargeDetail":[{"EngName":"Room", "ChiName":"房間", "Value":"$50.00"},)"
                                  R"({"EngName":"", "ChiName":"", "Value":"$5.00"}],)"
                                  R"("items":[{"TxnID":"12", "ItemName":"Fee", "amount":"10.00", "TxnType":"Cash", "Extra":""},)"
                                  R"({"TxnID":"13", "ItemName":"Gym", "amount":"", "TxnType":"Card", "Extra":" x2"},)"
                                  R"({"TxnID":"14", "ItemName":"Pool", "amount":"3.50", "TxnType":"", "Extra":""},)"
                                  R"({"TxnID":"15", "ItemName":"Bar", "amount":"", "TxnType":"", "Extra":"!"}]})";
inline const std::string kUnitDetail = R"({"unitDetail":[{"EngName":"Unit", "ChiName":"單位", "Value":"A-12-3"}]})";
inline const std::string kPaymentDetail =
    R"({"paymentDetail":[{"EngName":"Octopus", "ChiName":"八達通", "Value":"$55.00"}]})";

inline const Rows kReceiptRows = {"Receipt No\t收據編號\t：\tR-0001", "", ""};
// The Chinese name cell prints after a leading space, and a record with empty names still keeps
// its cells: "\t \t \t$5.00". Each item is six spaces, TxnID, two spaces, ItemName, then
// "(amount)" if any, then the type in brackets with a space only after an amount, then Extra. For
// example, 13 with no amount and type Card gives "Gym(Card) x2", while 15 with neither gives
// "Bar!".
inline const Rows kChargeRows = {"Room\t 房間\t：\t$50.00",
                          "\t \t \t$5.00",
                          "      12  Fee(10.00) (Cash)",
                          "      13  Gym(Card) x2",
                          "      14  Pool(3.50)",
                          "      15  Bar!",
                          "",
                          ""};
// Unlike the other sections, the unit row joins its Chinese name, padding, colon and value into
// one cell.
inline const Rows kUnitRows = {"Unit\t單位   ：A-12-3", "", ""};
inline const Rows kPaymentRows = {"Octopus\t八達通\t：\t$55.00"};

inline const std::vector<ReceiptCase> kReceipts = {
    {"HeaderOnly",
     {kHeader},
     {concat({titles("Official Receipt", "正式收據"), kFooter}), concat({titles("Receipt Copies", "收據副本"), kFooter})}},
    {"AllSections",
     {kHeader, kReceiptDetail, kChargeDetail, kUnitDetail, kPaymentDetail},
     {concat({titles("Official Receipt", "正式收據"), kReceiptRows, kChargeRows, kUnitRows, kPaymentRows, kFooter}),
      concat({titles("Receipt Copies", "收據副本"), kReceiptRows, kChargeRows, kUnitRows, kPaymentRows, kFooter})}},
    {"CardLog",
     {headerWith("CheckOctopus"), "", "", "", kPaymentDetail},
     {concat({titles("Octopus Card Log", "八達通卡查詢"), kPaymentRows, {"", ""}})}},
    {"Reprint",
     {headerWith("Reprint")},
     {concat({titles("Official Receipt (Reprint)", "正式收據(重印)"), kFooter}),
      concat({titles("Receipt Copies (Reprint)", "收據副本(重印)"), kFooter})}},
    {"ChineseNameCutAtNul",
     {R"({"headerDetail":[{"EngName":"Sunrise Club", "ChiName":"旭日會所\u0000junk", "Value":""}]})"},
     {concat({titles("Official Receipt", "正式收據"), kFooter}), concat({titles("Receipt Copies", "收據副本"), kFooter})}},
};


// The error receipt of code 100019 for card 87654321, hotline 2266 2222.
inline Rows errorReceipt(const std::string& eng, const std::string& chi, const Rows& detail, const std::string& desc) {
    // The same seven-row title block that titles() builds, so the detail rows follow the rule.
    Rows rows = {"Sunrise Club", eng, "旭日會所", chi, "", "", kRule};
    rows.insert(rows.end(), detail.begin(), detail.end());
    // A fixed tail follows the detail: the code line, then desc, the card line, a rule, and the
    // bilingual hotline lines.
    for (const std::string& r : {std::string("Error Code: 100019"), desc, std::string("Octopus CardID: 87654321"),
                                 kRule, std::string("Please contact Octopus Customer Hotline"),
                                 std::string("2266 2222"), std::string("請聯絡八達通客戶服務熱線:"),
                                 std::string("2266 2222"), std::string("End of Receipt")})
        rows.push_back(r);
    return rows;
}

// The incomplete-transaction notice for card 87654321, workstation POS-3,
// cashier amy, transaction R-0009.
inline Rows notice(const std::string& device, const std::string& amount) {
    // The notice is fixed text with only the device and the amount varying; a "\t\t" between label
    // and value leaves the middle cell empty.
    return {"IMPORTANT 注意", "", "",
            "八達通卡號碼 Octopus no:\t\t87654321", "收費器 Device no:\t\t" + device,
            "工作站 WorkStation:\t\tPOS-3",
            "工作人員 Cashier:\t\tamy", "交易編號 Transaction ID:\t\tR-0009", "金額 amount:\t\t" + amount, "", "",
            "交易不成功，但金額可能已從卡內", "扣除。", "請再次拍卡。待交易完成後，收據", "會自動列印。", "", "",
            "如再次拍卡後交易仍然未能完成:", "1)請操作員檢查最後四次交易記錄", "及檢查有關金額有否從卡內扣除",
            "2)客戶如有任何查詢，請保留此存", "根致電八達通顧客服務熱線 ", "2266 2222", "", "",
            "Transaction cannot be completed ", "but money may have been deducted ", "from your Octopus.",
            "Please present your Octopus again. ", "A receipt will be printed when the ",
            "transaction is completed.", "", "",
            "If the transaction cannot be completed:", "1)Ask the cashier to check your Octopus's ",
            "last four transactions and check if money ", "was deducted.",
            "2) For any enquiries, please keep this ", "printout and call the Octopus Customer ",
            "Hotline on 2266 2222", "", "", "***************END***************"};
}

}  // namespace zan_pos::test::examples

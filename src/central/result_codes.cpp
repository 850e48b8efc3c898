// The reader result-code table: names, descriptions, the retryable set and
// the operator messages in English and Chinese. Every text stands here once.

#include "central/result_codes.h"

#include <array>
#include <string>

#include "central/mdl_central.h"
#include "frame/text.h"
#include "platform/os/dialogs.h"
#include "platform/os/services.h"

namespace zan_pos {

using platform::Buttons;
using platform::Icon;
using platform::MessageBox;
using platform::Modality;

namespace {

// One row of the result-code table; the code is compared as text after trimming, and retryable is
// exactly what mtdIsRetryErr returns for that code.
struct CodeRow {
    std::string_view code;
    std::string_view name;
    std::string_view description;
    bool retryable;
};

// rowOf searches this front to back. 100022 and 100025 share the name ERR_INCOMP but keep their
// own descriptions, and both are retryable. A code absent here gets kUnknown.
constexpr std::array kCodes{
    CodeRow{"100001", "ERR_COM_ERR", "Communication error. R/W not connected.", false},
    CodeRow{"100002", "ERR_FILE_OPEN", "File open error", false},
    CodeRow{"100003", "ERR_INVPARAM", "Invalid parameters", false},
    CodeRow{"100005", "ERR_COM_INVRESP", "Invalid response from R/W", true},
    CodeRow{"100016", "ERR_CSCREAD", "Card read error", true},
    CodeRow{"100017", "ERR_CSCWRITE", "Card write error", true},
    CodeRow{"100019", "ERR_CSCBLOCK", "Card is blocked", false},
    CodeRow{"100020", "ERR_NOCSC",
            "Card is not found after Poll (deduct/add). Card has not been polled before or no card is presented.",
            true},
    CodeRow{"100021", "ERR_CSCREJECT", "The last add value date of card is greater than 1000 days", false},
    CodeRow{"100022", "ERR_INCOMP", "Incomplete transaction. Please retry.", true},
    CodeRow{"100023", "ERR_TLOGFULL", "Transaction Log is full", false},
    CodeRow{"100024", "ERR_CSCBLOCKED",
            "Card is blocked by this call. In this case, PollData contains the transaction record.", false},
    CodeRow{"100025", "ERR_INCOMP",
            "Refer to error code 100022. DOV returns 100022 while the serial protocol returns 100025.", true},
    CodeRow{"100032", "ERR_POLLTIME", "Time out polling card/ no card present", true},
    CodeRow{"100034", "ERR_POLLAUTH", "Card authentication error", true},
    CodeRow{"100035", "ERR_POLLRECOVER", "Card recover error", false},
    CodeRow{"100048", "ERR_NOFUND", "Insufficient fund", false},
    CodeRow{"100049", "ERR_EXCLMT", "Remaining value exceeds limit", false},
    CodeRow{"100051", "ERR_CTRLID", "Invalid Controller ID", false},
    CodeRow{"100055", "ERR_DEFER_NOMORE", "Purse go negative", false},
    CodeRow{"100056", "ERR_DEFER_STATE", "Invalid DeferDeduct state sequence", false},
    CodeRow{"100066", "ERR_SYSTIME", "System time error. POS system time is invalid", false},
};
// The fallback row. Its empty code is never compared, because rowOf returns it only after the loop
// finds nothing. So " 999999 " gives ERR_UNKNOWN and "Unknown Error", and it is not retryable.
constexpr CodeRow kUnknown{"", "ERR_UNKNOWN", "Unknown Error", false};

// Blanks are trimmed first, so " 100016 " finds ERR_CSCREAD with retryable true. The reference
// returned always points into static storage, so callers may keep it.
const CodeRow& rowOf(std::string_view code) {
    const std::string_view trimmed = trimBlanks(code);
    for (const auto& row : kCodes)
        if (row.code == trimmed) return row;
    return kUnknown;
}

// How a message offers its buttons: OK only; Retry/Cancel; Retry/Cancel only
// when the caller asks for a retry offer.
enum class Offer { OK, RetryCancel, RetryIfAsked };

// Maps an inclusive range of codes to the operator text in each language and the buttons offered;
// a single code uses first == last.
struct MessageRow {
    std::int32_t first, last;  // the code range the row covers
    std::string_view english, chinese;
    Offer offer;
};

// The exchange-file message has one text only, used for both languages.
constexpr std::string_view kXFileRetry = "XFile錯誤，請重試";
constexpr std::string_view kConnectionEng = "MOP connection failure";
constexpr std::string_view kConnectionChi = "未能接駁八達通收費器";
constexpr std::string_view kReadErrorEng = "Read card error, retry please";
constexpr std::string_view kReadErrorChi = "讀卡錯誤，請重試";
constexpr std::string_view kInvalidCardEng = "Invalid card";
constexpr std::string_view kInvalidCardChi = "此卡失效";
constexpr std::string_view kPresentAgainEng = "Present card again";
constexpr std::string_view kPresentAgainChi = "請再拍卡";

// messageRowOf takes the first row whose range holds the code; no two ranges overlap, so the order
// only groups the shared texts. Codes 90001-90007 are not in kCodes, so their box title names
// ERR_UNKNOWN.
constexpr std::array kMessages{
    MessageRow{90001, 90007, kXFileRetry, kXFileRetry, Offer::RetryCancel},
    MessageRow{100001, 100001, kConnectionEng, kConnectionChi, Offer::RetryIfAsked},
    MessageRow{100005, 100005, kConnectionEng, kConnectionChi, Offer::RetryCancel},
    MessageRow{100016, 100017, kReadErrorEng, kReadErrorChi, Offer::RetryCancel},
    MessageRow{100034, 100034, kReadErrorEng, kReadErrorChi, Offer::RetryCancel},
    MessageRow{100019, 100019, kInvalidCardEng, kInvalidCardChi, Offer::OK},
    MessageRow{100024, 100024, kInvalidCardEng, kInvalidCardChi, Offer::OK},
    MessageRow{100020, 100020, kPresentAgainEng, kPresentAgainChi, Offer::RetryCancel},
    MessageRow{100032, 100032, kPresentAgainEng, kPresentAgainChi, Offer::RetryCancel},
    MessageRow{100021, 100021, "Invalid Octopus, please contact Tessaly Customer Service Centre",
               "此八達通卡或產品已失效，請聯絡德嶺客務中心", Offer::OK},
    MessageRow{100025, 100025, "Incomplete transaction, please retry", "交易未完成，請重試", Offer::RetryIfAsked},
    MessageRow{100048, 100048, "Insufficient value", "餘額不足", Offer::OK},
    MessageRow{100049, 100049, "Stored value exceed limit", "儲值額超出上限", Offer::OK},
    MessageRow{100051, 100051, "Invalid POS controller ID", "控制台識別號碼不正確", Offer::OK},
};

// 100022 depends on the attempt count: a first failure warns that money may
// have been taken, later ones ask for a retry naming the card.
constexpr std::string_view kIncompleteFirstEng =
    "Octopus error\r\nTransaction cannot be completed\r\nbut money may have been deducted\r\nPlease present "
    "Octopus again";
constexpr std::string_view kIncompleteFirstChi = "八達通卡錯誤\r\n交易不成功，\r\n但金額可能已從卡內扣除。\r\n請再次拍卡。";
constexpr std::string_view kIncompleteRetryEng = "Retry please (Octopus no. ";
constexpr std::string_view kIncompleteRetryChi = "請重試(八達通卡或產品編號 ";
constexpr std::string_view kIncompleteRetryClose = ")";

constexpr std::string_view kSystemMessageTitle = "System Message";
constexpr std::string_view kChinese = "CHI";

// The code as a number when the text is exactly a decimal number.
bool numericCode(std::string_view text, std::int32_t& out) {
    // Nine digits at most keeps v below 1,000,000,000, inside int32_t, so the loop cannot
    // overflow; "1000000000" is refused rather than parsed. Empty text is refused here as well.
    if (text.empty() || text.size() > 9) return false;
    std::int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

const MessageRow* messageRowOf(std::string_view trimmed) {
    std::int32_t code = 0;
    // numericCode refuses empty text first, so front() is never called on an empty view. A leading
    // zero is refused, so "0100016" falls through to the description path instead of matching
    // 100016.
    if (!numericCode(trimmed, code) || trimmed.front() == '0') return nullptr;
    for (const auto& row : kMessages)
        if (code >= row.first && code <= row.last) return &row;
    return nullptr;
}

}  // namespace

std::string mtdGetErrName(std::string_view strErrCode) { return std::string(rowOf(strErrCode).name); }

std::string mtdGetErrDesc(std::string_view strErrCode) { return std::string(rowOf(strErrCode).description); }

bool mtdIsRetryErr(std::string_view strErrCode) { return rowOf(strErrCode).retryable; }

// Picks the text in three steps: 100022 by attempt count, then a message row, then the table
// description. The title always shows the code as passed, plus its name.
std::string mtdShowErrMsg(std::string_view strErrCode, std::string_view strLang, bool blnRetry,
                          std::int16_t intCount, std::string_view strCardNo) {
    const std::string_view trimmed = trimBlanks(strErrCode);
    // Only the exact upper-case "CHI" selects Chinese; every other value, empty included, gives
    // English.
    const bool chinese = strLang == kChinese;

    std::string text;
    Offer offer = Offer::OK;
    if (trimmed == "100022") {
        // A negative count shows nothing and returns empty text, which the header documents as no
        // box shown.
        if (intCount < 0) return {};
        // Attempt 0 gets the warning that money may have been deducted, with OK only. From attempt
        // 1 on, card "12345678" gets the retry text ending "12345678)", with Retry/Cancel only
        // when blnRetry.
        if (intCount == 0) {
            text = chinese ? kIncompleteFirstChi : kIncompleteFirstEng;
        } else {
            text = std::string(chinese ? kIncompleteRetryChi : kIncompleteRetryEng) + std::string(strCardNo) +
                   std::string(kIncompleteRetryClose);
            offer = Offer::RetryIfAsked;
        }
    } else if (const MessageRow* row = messageRowOf(trimmed)) {
        text = chinese ? row->chinese : row->english;
        offer = row->offer;
    } else {
        // Codes without an operator message show the table description, or "Unknown Error" for
        // codes not in the table; these keep the default OK offer.
        text = mtdGetErrDesc(trimmed);
    }

    MessageBox box;
    // strErrCode goes into the title untrimmed while the name comes from the trimmed lookup, so "
    // 100016" shows its blank but still names ERR_CSCREAD.
    box.title = std::string(strErrCode) + ": " + mtdGetErrName(strErrCode);
    box.text = std::move(text);
    box.icon = Icon::Exclamation;
    box.modality = Modality::System;
    box.foreground = true;
    // For example, 100001 offers RetryIfAsked: with blnRetry false it shows OK only, with true it
    // shows Retry/Cancel. 100005 always shows Retry/Cancel.
    const bool retry = offer == Offer::RetryCancel || (offer == Offer::RetryIfAsked && blnRetry);
    box.buttons = retry ? Buttons::RetryCancel : Buttons::OK;
    // The pressed button comes back as its number in decimal text, e.g. "4" for Retry.
    return std::to_string(platform::services().dialogs->show(box));
}

std::string mtdShowSysMsg(std::string_view strPrompt, std::int32_t intButtons) {
    // intButtons is handed to fromFlags as given, so the caller's flags set up the box; the title
    // is always "System Message".
    const MessageBox box = MessageBox::fromFlags(std::string(kSystemMessageTitle), std::string(strPrompt), intButtons);
    return std::to_string(platform::services().dialogs->show(box));
}

}  // namespace zan_pos

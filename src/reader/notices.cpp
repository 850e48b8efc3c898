/*
 * Builds the terminal's operator message boxes from two constant tables. One table has a row per
 * Notice with English and Chinese title and text plus an icon; the other has a row per transaction
 * record with its name in each language. noticeBox looks up the notice's row, picks the language
 * by comparing the code with "CHI", and fills an OK box; showNotice passes that box to the
 * platform dialog service. unwrittenRecordBox assembles a longer exclamation box from the record's
 * name, the file and the reason. Every box is system-modal and brought to the front, except the
 * Chinese exchange-file notice.
 */
#include "reader/notices.h"

#include <array>
#include <string>

#include "platform/os/services.h"

namespace zan_pos {

using platform::Icon;
using platform::Modality;

namespace {

// The comparison is exact and case-sensitive, so "chi" or "CHI " select English.
constexpr std::string_view kChinese = "CHI";

// Each field is filled positionally by the braces in kNotices, so both English texts come before
// both Chinese ones.
struct NoticeRow {
    Notice notice;
    std::string_view englishTitle, englishText;
    std::string_view chineseTitle, chineseText;
    Icon icon;
    // The Chinese exchange-file notice is an ordinary application-modal box;
    // every other notice is modal to the whole system and comes to the front.
    bool chineseApplicationModal = false;
};

// rowOf searches this table linearly; a Notice value with no row here would silently get the first
// (Polling) row.
constexpr std::array kNotices{
    NoticeRow{Notice::Polling, "Polling...", "Please place Octopus card on the receiver", "讀卡中...", "請拍卡",
              Icon::Information},
    NoticeRow{Notice::TxnComplete, "Transaction Complete", "Transaction Complete.", "交易完成", "交易完成.",
              Icon::Information},
    NoticeRow{Notice::XFileComplete, "XFile Complete", "XFile Complete.", "交易檔案匯入完成", "交易檔案匯入完成.",
              Icon::Information, true},
    NoticeRow{Notice::Firmware, "Firmware Upgrade", "Firmware upgrade has been performed", "八達通內部程式更新",
              "八達通內部程式更新完成", Icon::Information},
    NoticeRow{Notice::AccessDenied, "Access Denied", "You are not authorised to use the Octopus Device!", "權限不足",
              "你沒有權限使用八達通系統!", Icon::Exclamation},
};

// Returns the first matching row by reference; the table has static storage, so the reference
// never dangles.
const NoticeRow& rowOf(Notice notice) {
    for (const auto& row : kNotices)
        if (row.notice == notice) return row;
    return kNotices.front();  // every Notice has a row
}

struct RecordRow {
    TransactionRecord record;
    std::string_view english, chinese;
};

constexpr std::array kRecords{
    RecordRow{TransactionRecord::ActivityLog, "The activity log", "活動記錄"},
    RecordRow{TransactionRecord::Journal, "The payment journal", "交易記錄"},
};

constexpr std::string_view kUnwrittenEnglishTitle = "Record Not Written";
constexpr std::string_view kUnwrittenEnglishText = " was not written:";
constexpr std::string_view kUnwrittenEnglishAfter = "The card transaction itself is not changed by this.";
constexpr std::string_view kUnwrittenChineseTitle = "記錄未能寫入";
constexpr std::string_view kUnwrittenChineseText = " 未能寫入：";
constexpr std::string_view kUnwrittenChineseAfter = "八達通交易本身不受影響。";

}  // namespace

// The row starts at the first record and is replaced on a match, so an unknown record is named as
// the activity log. For Journal, file "J.TXT" and reason "disk full" in English the text is "The
// payment journal J.TXT was not written:\r\ndisk full\r\nThe card transaction itself is not
// changed by this."
platform::MessageBox unwrittenRecordBox(TransactionRecord record, std::string_view file, std::string_view reason,
                                        std::string_view langCode) {
    const bool chinese = langCode == kChinese;
    const RecordRow* row = &kRecords.front();
    for (const auto& r : kRecords)
        if (r.record == record) row = &r;
    platform::MessageBox box;
    box.title = std::string(chinese ? kUnwrittenChineseTitle : kUnwrittenEnglishTitle);
    box.text = std::string(chinese ? row->chinese : row->english) + " " + std::string(file) +
               std::string(chinese ? kUnwrittenChineseText : kUnwrittenEnglishText) + "\r\n" + std::string(reason) +
               "\r\n" + std::string(chinese ? kUnwrittenChineseAfter : kUnwrittenEnglishAfter);
    box.buttons = platform::Buttons::OK;
    box.icon = Icon::Exclamation;
    box.modality = Modality::System;
    box.foreground = true;
    return box;
}

platform::MessageBox noticeBox(Notice notice, std::string_view langCode) {
    const NoticeRow& row = rowOf(notice);
    const bool chinese = langCode == kChinese;
    platform::MessageBox box;
    box.title = std::string(chinese ? row.chineseTitle : row.englishTitle);
    box.text = std::string(chinese ? row.chineseText : row.englishText);
    box.buttons = platform::Buttons::OK;
    box.icon = row.icon;
    // Only a row flagged for Chinese becomes application-modal, and only then is it left in the
    // background; the same notice in English stays system-modal and in front.
    const bool applicationModal = chinese && row.chineseApplicationModal;
    box.modality = applicationModal ? Modality::Application : Modality::System;
    box.foreground = !applicationModal;
    return box;
}

void showNotice(Notice notice, std::string_view langCode) {
    // The box is built before the dialog service is looked up, and the service is fetched on every
    // call.
    platform::services().dialogs->show(noticeBox(notice, langCode));
}

}  // namespace zan_pos

#include "reader/notices.h"

#include <array>
#include <string>

#include "platform/services.h"

namespace zan_pos {

using platform::Icon;
using platform::Modality;

namespace {

constexpr std::string_view kChinese = "CHI";

struct NoticeRow {
    Notice notice;
    std::string_view englishTitle, englishText;
    std::string_view chineseTitle, chineseText;
    Icon icon;
    // The Chinese exchange-file notice is an ordinary application-modal box;
    // every other notice is modal to the whole system and comes to the front.
    bool chineseApplicationModal = false;
};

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

const NoticeRow& rowOf(Notice notice) {
    for (const auto& row : kNotices)
        if (row.notice == notice) return row;
    return kNotices.front();  // every Notice has a row
}

}  // namespace

platform::MessageBox noticeBox(Notice notice, std::string_view langCode) {
    const NoticeRow& row = rowOf(notice);
    const bool chinese = langCode == kChinese;
    platform::MessageBox box;
    box.title = std::string(chinese ? row.chineseTitle : row.englishTitle);
    box.text = std::string(chinese ? row.chineseText : row.englishText);
    box.buttons = platform::Buttons::OK;
    box.icon = row.icon;
    const bool applicationModal = chinese && row.chineseApplicationModal;
    box.modality = applicationModal ? Modality::Application : Modality::System;
    box.foreground = !applicationModal;
    return box;
}

void showNotice(Notice notice, std::string_view langCode) {
    platform::services().dialogs->show(noticeBox(notice, langCode));
}

}  // namespace zan_pos

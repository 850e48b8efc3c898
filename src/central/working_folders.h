#pragma once

#include <string_view>

namespace zan_pos::folders {

// The working tree under C:\DOV and its built-in defaults.
inline constexpr std::string_view kRoot = "C:\\DOV";
inline constexpr std::string_view kAR = "C:\\DOV\\AR";
inline constexpr std::string_view kAR2 = "C:\\DOV\\AR2";
inline constexpr std::string_view kUpload = "C:\\DOV\\Upload";
inline constexpr std::string_view kDownload = "C:\\DOV\\Download";
inline constexpr std::string_view kImage = "C:\\DOV\\Img";
inline constexpr std::string_view kLog = "C:\\DOV\\Log";
inline constexpr std::string_view kProgramData = "C:\\DOV\\ZAN_POS";

// Activity logs and the deduct journal always go here, whatever RWLLOG says.
inline constexpr std::string_view kActivityLogFolder = kLog;
inline constexpr std::string_view kDeductJournalName = "SD.log";
// The name the journal is read back by (files match without regard to case).
inline constexpr std::string_view kDeductJournalReadName = "SD.Log";

}  // namespace zan_pos::folders

namespace zan_pos::setting {

// Sections and keys of setting.ini.
inline constexpr std::string_view kOctopusFile = "OCTOPUS_FILE";
inline constexpr std::string_view kZanPos = "ZAN_POS";
inline constexpr std::string_view kProxy = "PROXY";
inline constexpr std::string_view kActiveX = "ACTIVEX";
inline constexpr std::string_view kCashDrawer = "CASH_DRAWER_SETTINGS";
inline constexpr std::string_view kHabitra = "HABITRA_SETTINGS";

inline constexpr std::string_view kRwlRoot = "RWLROOT";
inline constexpr std::string_view kRwlAR = "RWLAR";
inline constexpr std::string_view kRwlAR2 = "RWLAR2";
inline constexpr std::string_view kRwlUpload = "RWLUPLOAD";
inline constexpr std::string_view kRetainUpload = "RETAINUPLOAD";
inline constexpr std::string_view kRwlDownload = "RWLDOWNLOAD";
inline constexpr std::string_view kRwlImage = "RWLIMG";
inline constexpr std::string_view kUseOctopus = "USEOCTOPUS";
inline constexpr std::string_view kRwlLog = "RWLLOG";
inline constexpr std::string_view kRwlRavide = "RWLRAVIDE";
inline constexpr std::string_view kVersion = "VERSION";

// Every read passes an empty default and a 50-character buffer.
inline constexpr int kBufferSize = 50;

}  // namespace zan_pos::setting

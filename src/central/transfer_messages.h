#pragma once

#include <string_view>

// The texts the file transfers and the exchange-file upload write to the
// logs and show to the operator.
namespace zan_pos::transfer_text {

inline constexpr std::string_view kFtpDownloadFailed = "FTP Download Failed";
inline constexpr std::string_view kGetFileFailed = "GET File Failed.";
inline constexpr std::string_view kFileDownloaded = "File downloaded: ";  // + the file name
inline constexpr std::string_view kFileDownloadFailed = "File downloaded failed.";
inline constexpr std::string_view kPutFileFailedWeb = "PUT File Failed.";
// The exchange-file upload.
inline constexpr std::string_view kPutFileFailedXFile = "Put File Failed.";
inline constexpr std::string_view kPutFileSuccessBefore = "Put File ";  // + the file name
inline constexpr std::string_view kPutFileSuccessAfter = " success.";
inline constexpr std::string_view kFileCreated = " File created:";  // after the result code, before the name
inline constexpr std::string_view kArchiveFailed = "Archive XFile Failed. Please contact DIVU.";
// The operator message code of a failed exchange-file upload.
inline constexpr std::string_view kUploadFailedCode = "999999";

}  // namespace zan_pos::transfer_text

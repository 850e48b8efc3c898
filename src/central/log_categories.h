/*
 * Category names for activity logging: activityLogFile sends the two network categories to the
 * daily NET_ file and every other category to the daily API_ file.
 */
#pragma once

#include <string_view>

namespace zan_pos::logcat {

// Reader operations: the API file.
inline constexpr std::string_view kInitComm = "InitComm";
inline constexpr std::string_view kPortClose = "PortClose";
inline constexpr std::string_view kReset = "Reset";
inline constexpr std::string_view kHouseKeeping = "HouseKeeping";
inline constexpr std::string_view kTimeVer = "TimeVer";
inline constexpr std::string_view kWriteID = "WriteID";
inline constexpr std::string_view kPoll = "Poll";
inline constexpr std::string_view kDeduct = "Deduct";
inline constexpr std::string_view kAddValue = "AddValue";
inline constexpr std::string_view kXFile = "XFile";

// Network operations: the NET file.
inline constexpr std::string_view kFileTransfer = "File Transfer";
// This name and "File Transfer" are compared exactly, case and space included, so any other
// spelling of either is logged in the API file.
inline constexpr std::string_view kConnection = "Connection";

}  // namespace zan_pos::logcat

#pragma once

// The shared routines every class uses: settings and folders, activity logs
// and the deduct journal, reader result codes and operator messages, small
// text helpers. None of them traps a failure: it reaches the calling
// method's own trap.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/date.h"
#include "frame/variant.h"

namespace zan_pos {

// ---- text ----------------------------------------------------------------
// The part of `text` before its first NUL (all of it when there is none).
std::string mtdCutAtNull(std::string_view text);
// The first two characters as an upper-case hexadecimal pair; raises
// Overflow (6) when the value leaves 0-255 (lower-case letters, for example)
// and Invalid procedure call (5) when there are fewer than two characters.
std::uint8_t mtdHexToByte(std::string_view hex);

// ---- settings and folders ------------------------------------------------
// A value of C:\DOV\ZAN_POS\<strFileName>, at most intSize - 1 characters.
std::string mtdReadIni(std::string_view strFileName, std::string_view strSection, std::string_view strKey,
                       std::string_view strDefault, std::int32_t intSize);
// A value of setting.ini with the standard empty default and 50-character buffer.
std::string readSetting(std::string_view section, std::string_view key);
// Names of the files in a folder (depth first through subfolders when
// blnRecurse); the first element is always empty.
std::vector<std::string> mtdListFiles(std::string_view strFolder, bool blnRecurse);
// Deletes the files of the folder whose names start with the first three
// characters of strType, except strKeep.
void mtdPurgeFolder(const Variant& vFolder, std::string_view strKeep, std::string_view strType);

// ---- activity logs and the deduct journal --------------------------------
// The activity log a line of this category goes to today, and the deduct
// journal, as the component names them ("C:\DOV\Log\API_20111017.log").
std::string activityLogFile(std::string_view strCategory);
std::string deductJournalFile();
bool mtdWriteLog(Date dtTime, std::string_view strCategory, std::string_view strMessage);
bool mtdWriteSDLog(Date dtTime, std::string_view strCardNo, double dblDeduct, std::string_view strReceiptNo,
                   std::string_view strClubHouseID, std::int32_t intOldRemaining, std::int32_t intRemaining,
                   std::string_view strManufactureID, std::int32_t intDeviceID);

// ---- reader result codes and operator messages ---------------------------
std::string mtdGetErrName(std::string_view strErrCode);
std::string mtdGetErrDesc(std::string_view strErrCode);
bool mtdIsRetryErr(std::string_view strErrCode);
// Shows the operator message of the code; the button pressed as decimal text
// ("1" OK, "4" Retry, "2" Cancel), empty when no box is shown.
std::string mtdShowErrMsg(std::string_view strErrCode, std::string_view strLang, bool blnRetry,
                          std::int16_t intCount, std::string_view strCardNo);
std::string mtdShowSysMsg(std::string_view strPrompt, std::int32_t intButtons);

}  // namespace zan_pos

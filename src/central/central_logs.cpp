#include <system_error>

#include "frame/automation_error.h"
#include "central/log_categories.h"
#include "central/mdl_central.h"
#include "central/working_folders.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/os/services.h"

namespace zan_pos {

using platform::Paths;

namespace {

std::string logFolderPath(std::string_view name) {
    return Paths::join(folders::kActivityLogFolder, name);
}

// The record mtdWriteSDLog writes, without its line end.
std::string deductJournalRecord(Date dtTime, std::string_view strCardNo, double dblDeduct,
                                std::string_view strReceiptNo, std::string_view strClubHouseID,
                                std::int32_t intOldRemaining, std::int32_t intRemaining,
                                std::string_view strManufactureID, std::int32_t intDeviceID) {
    std::string r;
    r += "{payTime:'" + formatDateTime(dtTime) + "',";
    r += "strCardNo:'" + std::string(strCardNo) + "',";
    r += "deduct:" + formatDouble(dblDeduct) + ",";
    r += "receiptNo:'" + std::string(strReceiptNo) + "',";
    r += "clubhouseID:'" + std::string(strClubHouseID) + "',";
    r += "octopusDeviceID:'" + std::to_string(intDeviceID) + "',";
    r += "octopusOldRemainingValue:'" + std::to_string(intOldRemaining) + "',";
    r += "octopusRemainingValue:'" + std::to_string(intRemaining) + "',";
    r += "octopusCardManufactureID:'" + std::string(strManufactureID) + "'}";
    return r;
}

}  // namespace

std::string activityLogFile(std::string_view strCategory) {
    const bool network = strCategory == logcat::kFileTransfer || strCategory == logcat::kConnection;
    const std::string today = formatYearMonthDay(platform::services().clock->now());
    return logFolderPath(std::string(network ? "NET_" : "API_") + today + ".log");
}

std::string deductJournalFile() { return logFolderPath(folders::kDeductJournalName); }

bool mtdWriteLog(Date dtTime, std::string_view strCategory, std::string_view strMessage) {
    std::string line = formatDateTime(dtTime);
    line += '\t';
    line += strCategory;
    line += '\t';
    line += strMessage;
    line += "\r\n";
    try {
        platform::appendToFile(Paths::toHost(activityLogFile(strCategory)), line);
    } catch (const std::system_error& e) {
        err::raiseFileError(e.code(), e.what());
    }
    return true;
}

bool mtdWriteSDLog(Date dtTime, std::string_view strCardNo, double dblDeduct, std::string_view strReceiptNo,
                   std::string_view strClubHouseID, std::int32_t intOldRemaining, std::int32_t intRemaining,
                   std::string_view strManufactureID, std::int32_t intDeviceID) {
    const std::string record = deductJournalRecord(dtTime, strCardNo, dblDeduct, strReceiptNo, strClubHouseID,
                                                   intOldRemaining, intRemaining, strManufactureID, intDeviceID);
    // Replaced atomically where a new file can be made beside it, so that the
    // journal is either the previous record or the new one; on a full disk
    // it is rewritten in place rather than left behind. A journal that is a
    // link is written through to the file it names.
    try {
        platform::rewriteRecordFile(Paths::toHost(deductJournalFile()), record + "\r\n");
    } catch (const std::system_error& e) {
        err::raiseFileError(e.code(), e.what());
    }
    return true;
}

}  // namespace zan_pos

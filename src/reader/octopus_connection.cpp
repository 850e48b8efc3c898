// Reader connection and device information: open, close, reset and service
// the reader, read its device numbers, and the settings-based queries.

#include <filesystem>

#include "central/log_categories.h"
#include "central/mdl_central.h"
#include "frame/trap.h"
#include "frame/version.h"
#include "central/working_folders.h"
#include "platform/os/services.h"
#include "platform/files/settings.h"
#include "reader/cls_octopus.h"
#include "reader/result_text.h"

namespace zan_pos {

namespace {

// Each call dereferences the current services; nothing is cached in this file.
platform::ReaderLibrary& reader() { return *platform::services().reader; }
Date now() { return platform::services().clock->now(); }

// The UseOctopus setting must equal this exactly; any other value, empty included, means no reader
// is plugged in.
constexpr std::string_view kReaderInUse = "Y";
constexpr std::string_view kNoRecordedVersion = "0";

}  // namespace

// On failure the operator sees the code text and the log gets the description. On success
// mtdGetTimeVer refreshes the device-number fields after every connect, and the result of each
// follow-up call is ignored.
bool clsOctopus::mtdInitComm() {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        const std::int32_t result = reader().InitComm(0, 0);
        const Date t = now();
        if (isReaderError(result)) {
            mtdWriteLog(t, logcat::kInitComm, codeAndDescription(result));
            mtdShowErrMsg(codeText(result), LangCode_, false, 0, "");
            return false;
        }
        mtdWriteLog(t, logcat::kInitComm, codeText(result));
        // A connected reader is usable even when these two fail.
        mtdIdleDisplay();
        mtdGetTimeVer();
        return true;
    });
}

// A failed close is only logged; no message is shown to the operator.
bool clsOctopus::mtdPortClose() {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        const std::int32_t result = reader().PortClose();
        const Date t = now();
        if (isReaderError(result)) {
            mtdWriteLog(t, logcat::kPortClose, codeAndDescription(result));
            return false;
        }
        mtdWriteLog(t, logcat::kPortClose, codeText(result));
        return true;
    });
}

// The time is taken before the call, and success means exactly 0 rather than passing the
// isReaderError test.
bool clsOctopus::mtdReset() {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        const Date t = now();
        const std::int32_t result = reader().Reset();
        if (result == 0) {
            mtdWriteLog(t, logcat::kReset, codeText(result));
            return true;
        }
        mtdWriteLog(t, logcat::kReset, describeResult(result));
        return false;
    });
}

bool clsOctopus::mtdHouseKeeping() {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        const std::int32_t result = reader().HouseKeeping();
        const Date t = now();
        if (result == 0) {
            mtdWriteLog(t, logcat::kHouseKeeping, codeText(result));
            return true;
        }
        // Only this one non-zero code counts as success; any other non-zero result is logged with
        // its description and gives false.
        if (result == rc::kFirmwareUpgraded) {
            // An upgrade is a success the operator should know about.
            mtdWriteLog(t, logcat::kHouseKeeping, codeText(result) + " " + codeText(result));
            mtdShowFirmwareMsg();
            return true;
        }
        mtdWriteLog(t, logcat::kHouseKeeping, codeAndDescription(result));
        return false;
    });
}

bool clsOctopus::mtdGetTimeVer() {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        const Date t = now();
        // The array is zero-filled. On a non-zero result no field is written, so the previous
        // device numbers stay.
        std::array<std::int32_t, dov::kDeviceInfoCount> info{};
        const std::int32_t result = reader().TimeVer(info.data());
        if (result != 0) {
            mtdWriteLog(t, logcat::kTimeVer, describeResult(result));
            return false;
        }
        mtdWriteLog(t, logcat::kTimeVer, codeText(result));
        // The twelfth number is not used.
        std::int32_t* const fields[] = {&DeviceID_, &OperID_, &DevTime_, &CompID_, &KeyVer_,     &EODVer_,
                                        &BLVer_,    &FIRMVer_, &CCHSVer_, &LocID_,  &IntermBLVer_};
        // The eleven-entry pointer list, not kDeviceInfoCount, bounds the copy: info[0] goes to
        // DeviceID_ through info[10] to IntermBLVer_.
        for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = info[i];
        return true;
    });
}

bool clsOctopus::mtdIsOctopusPlugged() {
    return readSetting(setting::kOctopusFile, setting::kUseOctopus) == kReaderInUse;
}

// Built from the compiled version numbers: major 1, minor 2, revision 3 give "1-2-3".
std::string clsOctopus::mtdGetActiveXVersion() {
    return std::to_string(kVersionMajor) + "-" + std::to_string(kVersionMinor) + "-" +
           std::to_string(kVersionRevision);
}

// "0" is returned both when the component settings file is missing and when the version key is
// empty.
std::string clsOctopus::mtdGetActiveXVersionFromIni() {
    if (!std::filesystem::exists(platform::Settings::componentFile())) return std::string(kNoRecordedVersion);
    std::string version = readSetting(setting::kActiveX, setting::kVersion);
    return version.empty() ? std::string(kNoRecordedVersion) : version;
}

}  // namespace zan_pos

// The exchange file: the reader library writes it into the upload folder;
// every file there is then uploaded by PUT and moved into the archive folder
// of the day.

#include <filesystem>
#include <sys/stat.h>

#include "frame/automation_error.h"
#include "central/log_categories.h"
#include "central/mdl_central.h"
#include "frame/text.h"
#include "central/transfer_messages.h"
#include "frame/trap.h"
#include "central/working_folders.h"
#include "platform/net/http_request.h"
#include "platform/files/paths.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"

namespace zan_pos {

namespace fs = std::filesystem;
using platform::Paths;

namespace {

constexpr std::size_t kFileNameBufferSize = 128;
constexpr std::int32_t kExclamationOK = 48;

// "dd-mm-yyyy" of the run's time stamp.
std::string archiveFolderName(Date stamp) {
    std::string day = formatDateTime(stamp).substr(0, 10);  // "DD/MM/YYYY"
    for (char& c : day)
        if (c == '/') c = '-';
    return day;
}

// Deletes a file without forcing: a read-only file is not removed.
void deleteFileNotForced(const fs::path& file) {
    struct stat st {};
    // A file with no write bit for owner, group or others is refused before removal. On POSIX,
    // unlinking depends only on the folder's permissions, so remove alone would delete it.
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) err::raise(err::kPermissionDenied, file.string());
    std::error_code ec;
    // If remove returns false with no error code, the file was already gone, and that is not
    // treated as a failure.
    if (!fs::remove(file, ec) && ec) err::raiseFileError(ec, file.string());
}

void moveFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) err::raiseFileError(ec, from.string());
}

}  // namespace

// Reads the upload-folder setting, checks authorisation, has the reader write the exchange file,
// then PUTs each file in the upload folder and moves it into the day's archive. The first failed
// upload returns empty and leaves that file and later ones in place. Full success returns the
// 128-character name buffer as the reader left it, untrimmed.
std::string clsOctopus::mtdGenXFile(const std::string& strRequestURL, const std::string& strUsrName,
                                    const std::string& strPwd) {
    return trapFailures(std::string(), [&]() -> std::string {
        const std::string uploadFolder = readSetting(setting::kOctopusFile, setting::kRwlUpload);
        if (!mtdCheckAuthorised()) return {};

        // The reader writes the file name into this space-filled buffer; it is logged and returned
        // untrimmed.
        std::string buffer(kFileNameBufferSize, ' ');
        const std::int32_t result = platform::services().reader->XFile(buffer.data());
        const Date stamp = platform::services().clock->now();
        const std::string code = std::to_string(result);
        if (result != 0) {
            mtdWriteLog(stamp, logcat::kXFile, code);
            mtdShowErrMsg(code, LangCode_, true, 0, "");
            return {};
        }
        mtdWriteLog(stamp, logcat::kXFile, code + std::string(transfer_text::kFileCreated) + buffer);
        mtdShowXFileCompleteMsg();

        const std::string archiveFolder = uploadFolder + "\\" + archiveFolderName(stamp);
        for (const std::string& name : mtdListFiles(uploadFolder, false)) {
            if (name.empty()) continue;
            // The name is one segment of the URL, whatever characters it holds.
            const std::string url = strRequestURL + "/" + platform::escapeUrlSegment(name);
            // The URL uses the escaped name as listed, while the local file is given by its
            // blank-trimmed name.
            if (!mtdPutWebFile(url, strUsrName, strPwd, std::string(trimBlanks(name)))) {
                mtdWriteLog(stamp, logcat::kFileTransfer, transfer_text::kPutFileFailedXFile);
                mtdShowErrMsg(transfer_text::kUploadFailedCode, LangCode_, true, 0, "");
                return {};
            }
            mtdWriteLog(stamp, logcat::kFileTransfer,
                        std::string(transfer_text::kPutFileSuccessBefore) + name +
                            std::string(transfer_text::kPutFileSuccessAfter));
            const fs::path archive = Paths::toHost(archiveFolder);
            std::error_code ec;
            // When the folder is absent, ec carries the create_directory error that is raised.
            if (!fs::is_directory(archive, ec) && !fs::create_directory(archive, ec))
                err::raiseFileError(ec, archive.string());
            const fs::path uploaded = Paths::toHost(uploadFolder + "\\" + name);
            // A file that is gone between listing and moving ends the whole run with a message,
            // not just that file.
            if (!fs::exists(uploaded, ec)) {
                mtdShowSysMsg(transfer_text::kArchiveFailed, kExclamationOK);
                return {};
            }
            const fs::path archived = Paths::toHost(archiveFolder + "\\" + name);
            // An earlier archive copy of the same name is deleted first so the move can replace
            // it. Upload-folder housekeeping runs only when no earlier copy existed.
            if (fs::exists(archived, ec)) {
                deleteFileNotForced(archived);
                moveFile(uploaded, archived);
            } else {
                moveFile(uploaded, archived);
                mtdHouseKeepUploadFolder();
            }
        }
        return buffer;
    });
}

}  // namespace zan_pos

// The card terminal's web transfers: the newest file of a type from a server
// listing, its download, a set-up file, and an upload by PUT. Not gated by
// the access authorisation. Downloads go to a temporary file beside the
// target and take its name only when the whole body arrived with status 200.

#include <filesystem>

#include "frame/automation_error.h"
#include "central/log_categories.h"
#include "central/mdl_central.h"
#include "frame/text.h"
#include "central/transfer_messages.h"
#include "frame/trap.h"
#include "central/working_folders.h"
#include "platform/crypto/password_cipher.h"
#include "platform/files/paths.h"
#include "platform/files/pending_file.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"
#include "transfer/server_names.h"
#include "transfer/web_request.h"

namespace zan_pos {

namespace fs = std::filesystem;
using platform::Paths;
using platform::PendingFile;

namespace {

constexpr long kStatusOK = 200;

struct PlainPassword {
    std::string text;
    ~PlainPassword() { platform::wipeSecret(text); }
};

void logTransfer(std::string_view message) {
    mtdWriteLog(platform::services().clock->now(), logcat::kFileTransfer, message);
}

// The sequence number of a listing entry of `type` ("X.1-7" -> 7), -1 for
// an entry of another form; an entry of the type without a number raises.
std::int32_t entryNumber(std::string_view entry, std::string_view type) {
    const auto parts = splitText(entry, '.');
    if (parts.size() != 2 || parts[0] != type) return -1;
    const auto pieces = splitText(parts[1], '-');
    if (pieces.size() < 2) err::raise(err::kSubscriptOutOfRange, "listing entry without a sequence number");
    return toSequenceNumber(pieces[1]);
}

// GETs `url` into `target` (mapped host path); true when it took its place.
bool download(const std::string& url, const std::string& user, const std::string& plain, const fs::path& target,
              long& status) {
    PendingFile pending(target);
    WebCall call{"GET", url, user, &plain, {}};
    status = runWebCall(call, [&](const char* d, std::size_t n) { return pending.write(d, n); });
    if (status != kStatusOK) return false;
    pending.commit();
    return true;
}

// The newest name of `type` in the listing at `url`; false as the listing
// rules say. Raises for an entry of the type without a number.
bool latestWebFileName(const std::string& url, const std::string& user, const std::string& plainPassword,
                       std::string& fileName, const std::string& type) {
    std::string listing;
    WebCall call{"GET", url, user, &plainPassword, {}};
    const long status = runWebCall(call, [&](const char* d, std::size_t n) {
        if (listing.size() + n > platform::kMaxListingBytes) return false;
        listing.append(d, n);
        return true;
    });
    if (status != kStatusOK) return false;

    const auto entries = splitText(listing, ',');
    std::string bestName;
    std::int32_t best = 0;
    std::int32_t last = 0;
    if (!entries.empty()) {
        best = entryNumber(entries[0], type);
        if (best != -1) bestName = std::string(entries[0]);
    }
    for (std::size_t i = 1; i < entries.size(); ++i) {
        last = entryNumber(entries[i], type);
        if (last > best) {
            best = last;
            bestName = std::string(entries[i]);
        }
    }
    if (best == -1 && last == -1) return false;
    fileName = bestName;
    return true;
}

}  // namespace

bool clsOctopus::mtdGetLatestWebFileName(const std::string& strRequestURL, const std::string& strUsrName,
                                         const std::string& strPwd, std::string& strFileName,
                                         const std::string& strFileType) {
    PlainPassword plain{mtdDecryptText(strPwd)};
    return latestWebFileName(strRequestURL, strUsrName, plain.text, strFileName, strFileType);
}

bool clsOctopus::mtdGetWebFile(const std::string& strRequestURL, const std::string& strUsrName,
                               const std::string& strPwd, const std::string& strFileType) {
    enum class Outcome { Done, NotFound, Failed };
    const Outcome outcome = trapFailures(Outcome::Failed, [&] {
        const std::string folder = readSetting(setting::kOctopusFile, setting::kRwlDownload);
        // One decryption serves the listing and the download.
        PlainPassword plain{mtdDecryptText(strPwd)};
        std::string name;
        if (!latestWebFileName(strRequestURL, strUsrName, plain.text, name, strFileType)) return Outcome::Failed;
        // A name from the server is used only when it stays in the folder.
        if (!isPlainFileName(name)) return Outcome::Failed;
        long status = 0;
        if (!download(strRequestURL + "/" + platform::escapeUrlSegment(name), strUsrName, plain.text,
                      Paths::toHost(folder + "\\" + name), status))
            return Outcome::NotFound;
        mtdHouseKeepDownloadFolder(folder, name, strFileType);
        logTransfer(std::string(transfer_text::kFileDownloaded) + name);
        return Outcome::Done;
    });
    if (outcome == Outcome::Done) return true;
    trapFailures([&] {
        if (outcome == Outcome::NotFound) logTransfer(transfer_text::kFileDownloadFailed);
        logTransfer(transfer_text::kGetFileFailed);
    });
    return false;
}

bool clsOctopus::mtdGetWebSetupFile(const std::string& strRequestURL, const std::string& strInstallFullPath,
                                    const std::string& strUsrName, const std::string& strPwd) {
    return trapFailures(false, [&] {
        PlainPassword plain{mtdDecryptText(strPwd)};
        long status = 0;
        return download(strRequestURL + "/", strUsrName, plain.text, Paths::toHost(strInstallFullPath), status);
    });
}

bool clsOctopus::mtdPutWebFile(const std::string& strRequestURL, const std::string& strUserName,
                               const std::string& strPwd, const std::string& strFileName) {
    const bool ok = trapFailures(false, [&] {
        PlainPassword plain{mtdDecryptText(strPwd)};
        const std::string folder = readSetting(setting::kOctopusFile, setting::kRwlUpload);
        const fs::path body = Paths::toHost(folder + "\\" + strFileName);
        std::error_code ec;
        if (!fs::is_regular_file(body, ec)) err::raise(err::kFileNotFound, body.string());
        WebCall call{"PUT", strRequestURL, strUserName, &plain.text, body};
        return runWebCall(call, {}) == kStatusOK;
    });
    if (!ok) trapFailures([] { logTransfer(transfer_text::kPutFileFailedWeb); });
    return ok;
}

}  // namespace zan_pos

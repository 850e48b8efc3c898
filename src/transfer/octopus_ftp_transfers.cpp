// The card terminal's FTP transfers: each call makes its own FTP client
// through the registry and releases it (closing the connection) before it
// returns. Not gated by the access authorisation.

#include "central/log_categories.h"
#include "central/mdl_central.h"
#include "frame/registry.h"
#include "central/transfer_messages.h"
#include "frame/trap.h"
#include "central/working_folders.h"
#include "platform/crypto/password_cipher.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"
#include "transfer/ftp_transfer_types.h"
#include "transfer/server_names.h"

namespace zan_pos {

namespace {

// The name createObject resolves to a new FTP client.
constexpr std::string_view kFtpProgId = "ZAN_POS.clsFTP";

// An FTP client logged in with a password decrypted for this call only.
class FtpSession {
public:
    // Reader files are binary: they travel byte for byte.
    FtpSession() : ftp_(createObject(kFtpProgId)) {
        // Set before any connection, so every transfer in this file runs binary and
        // FTPDownloadFile demands the exact listed size.
        std::vector<Variant> type{Variant(FTP_BINARY)};
        ftp_->invoke("SetTransferType", type);
    }

    // Once the call returns, the password slot is replaced with an empty text, so the argument
    // vector no longer holds the plain text.
    bool open(const std::string& server, const std::string& user, std::string& plainPassword) {
        std::vector<Variant> args{Variant(server), Variant(user), Variant(plainPassword)};
        const bool ok = ftp_->invoke("OpenConnection", args).toBool();
        args[2] = Variant(std::string());
        return ok;
    }
    // Arguments go by reference, so values the client writes back, such as the name from
    // GetLatestFile, come back in args.
    Variant call(std::string_view member, std::vector<Variant>& args) { return ftp_->invoke(member, args); }

private:
    ObjectPtr ftp_;
};

// The destructor wipes the decrypted text on every exit, including when an exception unwinds the
// lambda.
struct PlainPassword {
    std::string text;
    ~PlainPassword() { platform::wipeSecret(text); }
};

}  // namespace

bool clsOctopus::mtdFTPUploadFile(const std::string& strServerName, const std::string& strUsrName,
                                  const std::string& strPwd, const std::string& strLocalFile,
                                  const std::string& strTargetFile) {
    return trapFailures(false, [&] {
        FtpSession ftp;
        // Declared after the session, so it is destroyed and wiped before the client is released.
        PlainPassword plain{mtdDecryptText(strPwd)};
        if (!ftp.open(strServerName, strUsrName, plain.text)) return false;
        std::vector<Variant> args{Variant(strLocalFile), Variant(strTargetFile)};
        return ftp.call("FTPUploadFile", args).toBool();
    });
}

// Finds the newest file of the type in the remote folder, downloads it into the configured
// download folder under the same name, and then prunes that folder.
bool clsOctopus::mtdFTPDownloadFile(const std::string& strServerName, const std::string& strUsrName,
                                    const std::string& strPwd, const std::string& strTargetFilePath,
                                    const std::string& strFileType) {
    // Failed writes a log entry; Quiet fails without one and is used when the second login fails;
    // Done is the only success.
    enum class Outcome { Done, Failed, Quiet };
    Outcome outcome = trapFailures(Outcome::Failed, [&] {
        FtpSession ftp;
        const std::string downloadFolder = readSetting(setting::kOctopusFile, setting::kRwlDownload);
        PlainPassword plain{mtdDecryptText(strPwd)};
        if (!ftp.open(strServerName, strUsrName, plain.text)) return Outcome::Failed;
        // The empty second slot receives the file name by reference.
        std::vector<Variant> latest{Variant(strTargetFilePath), Variant(std::string()), Variant(strFileType)};
        if (!ftp.call("GetLatestFile", latest).toBool()) return Outcome::Failed;
        const std::string name = latest[1].toText();
        // A name from the server is used only when it stays in the folder.
        if (!isPlainFileName(name)) return Outcome::Failed;
        // A fresh connection after the listing.
        if (!ftp.open(strServerName, strUsrName, plain.text)) return Outcome::Quiet;
        // Both paths are joined with a backslash; GetFTPFileSize turns remote backslashes into
        // '/'.
        std::vector<Variant> files{Variant(downloadFolder + "\\" + name), Variant(strTargetFilePath + "\\" + name)};
        if (!ftp.call("FTPDownloadFile", files).toBool()) return Outcome::Failed;
        mtdHouseKeepDownloadFolder(downloadFolder, name, strFileType);
        return Outcome::Done;
    });
    // Logged inside its own trap, so a failing log cannot change the result.
    if (outcome == Outcome::Failed) {
        trapFailures([] {
            mtdWriteLog(platform::services().clock->now(), logcat::kFileTransfer, transfer_text::kFtpDownloadFailed);
        });
    }
    return outcome == Outcome::Done;
}

// One login and one delete; a failure of either returns false.
bool clsOctopus::mtdFTPDeleteFile(const std::string& strServerName, const std::string& strUsrName,
                                  const std::string& strPwd, const std::string& strTargetFile) {
    return trapFailures(false, [&] {
        FtpSession ftp;
        PlainPassword plain{mtdDecryptText(strPwd)};
        if (!ftp.open(strServerName, strUsrName, plain.text)) return false;
        std::vector<Variant> args{Variant(strTargetFile)};
        return ftp.call("DeleteFTPFile", args).toBool();
    });
}

}  // namespace zan_pos

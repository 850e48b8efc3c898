#pragma once

// The FTP client class: one connection per instance, from OpenConnection to
// CloseConnection; whole-file transfers in one call, or chunked transfers
// that raise FileTransferProgress; remote directory and file operations; the
// newest file of a type in a remote folder. A failing member leaves its
// reason in LastErrorMessage and SimpleLastErrorMessage instead of raising.
// Takes plain passwords; they never appear in the error texts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/object.h"
#include "transfer/ftp_transfer_types.h"

namespace zan_pos {

namespace platform {
class FtpConnection;
}

class clsFTP : public Object {
public:
    clsFTP();
    ~clsFTP() override;
    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    bool OpenConnection(const std::string& sServer, const std::string& sUser, const std::string& sPassword);
    void CloseConnection();

    bool SimpleFTPPutFile(const std::string& sLocal, const std::string& sRemote);
    bool SimpleFTPGetFile(const std::string& sLocal, const std::string& sRemote);
    bool RenameFTPFile(const std::string& sExisting, const std::string& sNewName);
    bool CreateFTPDirectory(const std::string& sDirectory);
    bool RemoveFTPDirectory(const std::string& sDirectory);
    bool DeleteFTPFile(const std::string& sRemote);

    // Chunked transfers: both names are trimmed in place. Progress is raised
    // for every 255 bytes moved and then once more with (total, total).
    bool FTPUploadFile(std::string& sLocal, std::string& sRemote);
    bool FTPDownloadFile(std::string& sLocal, std::string& sRemote);

    std::string FTPDirectory() const;
    void setFTPDirectory(std::string sDirectory);

    // Size of the first file matching the name (blanks match any
    // character): -1 when there is none, -2 when the listing failed.
    std::int32_t GetFTPFileSize(const std::string& sFile);
    bool GetLatestFile(const std::string& strDownloadPath, std::string& strFileName, const std::string& strFileType);

    void SetTransferType(std::int32_t vType) { transferType_ = vType; }
    void SetMode(bool bActive) { passive_ = !bActive; }

    std::string LastErrorMessage() const { return lastErrorMessage_; }
    std::string SimpleLastErrorMessage() const { return simpleLastErrorMessage_; }

private:
    bool ascii() const { return transferType_ != FTP_BINARY; }
    platform::FtpConnection& connection() const { return *connection_; }
    // Records the connection's last failure under `operation`.
    void recordFailure(const char* operation) const;
    // Records an error of our own (code -1) with `message`.
    void recordError(std::int32_t code, const char* operation, const std::string& message,
                     const std::string& serverReply = {}) const;
    void raiseProgress(std::int64_t current, std::int64_t total);

    std::unique_ptr<platform::FtpConnection> connection_;
    std::int32_t transferType_ = FTP_ASCII;
    bool passive_ = false;  // active mode until SetMode(false)
    // Set by every failing member, the property reads included.
    mutable std::string lastErrorMessage_;
    mutable std::string simpleLastErrorMessage_;
    std::vector<Variant> progressArgs_;
};

}  // namespace zan_pos

/*
 * Implements the FTP client class over a platform FtpConnection that each instance owns for its
 * whole life. Every member forwards one operation to the connection. A failure returns false, -1
 * or -2, or an empty text, after recordFailure or recordError has written both error strings; no
 * member throws. The chunked transfers wrap the local side: UploadFile reads, and PendingFile
 * writes and is committed only at the end. Both feed the running byte count into ChunkCadence,
 * which raises FileTransferProgress and, on failure, names the step that broke. describe()
 * publishes the members, the event and the enumeration under the names callers invoke.
 */
#include "transfer/cls_ftp.h"

#include <cstdio>
#include <filesystem>
#include <fnmatch.h>
#include <stdexcept>
#include <system_error>

#include "frame/class_builder.h"
#include "frame/registry.h"
#include "frame/text.h"
#include "platform/net/ftp_connection.h"
#include "platform/files/paths.h"
#include "platform/files/pending_file.h"
#include "transfer/server_names.h"
#include "transfer/transfer_settings.h"

namespace zan_pos {

namespace fs = std::filesystem;
using platform::FtpConnection;
using platform::Paths;
using platform::PendingFile;

namespace {

// The chunk of the progress cadence: one event per 255 bytes moved.
constexpr std::int64_t kChunk = 255;
// The reply buffer the server's last response is shown in.
constexpr std::size_t kReplyBufferSize = 2048;
// The extended-error code: the server refused, its reply says why.
constexpr std::int32_t kServerReplied = 12003;
// The code recorded for failures found here rather than by the connection; recordError shows it as
// "op() Error - Code: -1 Message: ...".
constexpr std::int32_t kOwnError = -1;
// GetLatestFile ends every path that returns by recording this code, so after it LastErrorMessage
// reads "GetLatestFile() Error - Code: 18 Message: There are no more files." even when a file was
// found.
constexpr std::int32_t kNoMoreFiles = 18;
constexpr const char* kNoMoreFilesText = "There are no more files.";
constexpr const char* kFileMissingText = "FTP File Doesn't Exist";

// Raises one event for each whole chunk moved, as a copy in 255-byte chunks
// would, while the data itself moves in large buffers.
class ChunkCadence {
public:
    // Only whole chunks count: a total of 1000 gives 3 chunks, so events stop at 765, and the
    // callers add the final (total, total) themselves.
    template <class Raise>
    ChunkCadence(std::int64_t total, Raise raise) : total_(total), chunks_(total / kChunk), raise_(std::move(raise)) {}
    // Takes the cumulative count, so one large buffer can raise several events: from nothing
    // reported, 600 bytes raises 255 and then 510. Events never go past chunks_, and a later call
    // never repeats one.
    void moved(std::int64_t bytes) {
        while (reported_ < chunks_ && (reported_ + 1) * kChunk <= bytes) {
            ++reported_;
            raise_(reported_ * kChunk, total_);
        }
    }
    // The name the step that failed after `bytes` had in the chunked copy.
    const char* failedStep(std::int64_t bytes, const char* open, const char* chunk, const char* remainder) const {
        // With a total of 1000, a failure at 0 bytes gives the open step, one at 500 gives the
        // chunk step, and one at 800 (past 765) gives the remainder step.
        if (bytes == 0) return open;
        return bytes < chunks_ * kChunk ? chunk : remainder;
    }

private:
    std::int64_t total_;
    std::int64_t chunks_;
    // How many chunk events have been raised, so repeated calls with the same count raise nothing
    // new.
    std::int64_t reported_ = 0;
    std::function<void(std::int64_t, std::int64_t)> raise_;
};

// The local file of an upload, read in large buffers up to its size at the
// start.
class UploadFile {
public:
    // Throws std::runtime_error when the file cannot be opened or is not a regular file; the size
    // is taken once here and bounds every later read.
    explicit UploadFile(const fs::path& path) : file_(std::fopen(path.c_str(), "rb")) {
        std::error_code ec;
        if (!file_ || !fs::is_regular_file(path, ec)) throw std::runtime_error("Cannot read " + path.string());
        total_ = static_cast<std::int64_t>(fs::file_size(path));
    }
    ~UploadFile() {
        if (file_) std::fclose(file_);
    }
    std::int64_t total() const { return total_; }
    std::int64_t sent() const { return sent_; }
    // Never reads past the size taken at opening, so growth after that is ignored, and it returns
    // 0 once that size is reached. A read that comes back short, for example because the file
    // shrank, throws. sent_ is the cumulative count that FTPUploadFile hands to the cadence.
    std::size_t read(char* buffer, std::size_t capacity) {
        const auto left = static_cast<std::size_t>(total_ - sent_);
        const std::size_t want = capacity < left ? capacity : left;
        const std::size_t got = want ? std::fread(buffer, 1, want, file_) : 0;
        if (got != want) throw std::runtime_error("the local file could not be read to its end");
        sent_ += static_cast<std::int64_t>(got);
        return got;
    }

private:
    std::FILE* file_;
    std::int64_t total_ = 0;
    std::int64_t sent_ = 0;
};

// Cuts at the first NUL, removes each CRLF pair and trims blanks: "Denied\r\n\0xx" becomes
// "Denied". A lone CR or LF stays.
std::string cleanText(std::string_view text) {
    std::string out(text.substr(0, text.find('\0')));
    for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at)) out.erase(at, 2);
    return std::string(trimBlanks(out));
}

// The sequence number of `name` when it is of `type`: "type.any-number";
// -1 otherwise.
std::int32_t numberOf(const std::string& name, const std::string& type) {
    // Exactly one '-' is required, and the text before the first '.' must equal the type:
    // "OCT.dat-0042" splits into "OCT.dat" and "0042", and it matches the type "OCT".
    const auto parts = splitText(name, '-');
    if (parts.size() != 2) return -1;
    const auto pieces = splitText(parts[0], '.');
    if (pieces.empty() || pieces[0] != type) return -1;
    return toSequenceNumber(parts[1]);
}

}  // namespace

// Two slots, current and total, reused by every progress event.
clsFTP::clsFTP() : connection_(std::make_unique<FtpConnection>()), progressArgs_(2) {}

// Closing here means a caller that forgets CloseConnection still ends the session when the object
// goes.
clsFTP::~clsFTP() { CloseConnection(); }

// The simple message is always the cleaned text. For a server reply, the full message is the raw
// reply, cut or padded with blanks to exactly 2048 characters; every other code gets the formatted
// line.
void clsFTP::recordError(std::int32_t code, const char* operation, const std::string& message,
                         const std::string& serverReply) const {
    const std::string text = cleanText(message);
    simpleLastErrorMessage_ = text;
    if (code == kServerReplied) {
        // The server's own words, in the reply buffer as it was filled.
        lastErrorMessage_ = serverReply.substr(0, kReplyBufferSize);
        lastErrorMessage_.resize(kReplyBufferSize, ' ');
        return;
    }
    lastErrorMessage_ = std::string(operation) + "() Error - Code: " + std::to_string(code) + " Message: " + text;
}

// Whenever the connection kept a server reply, kServerReplied replaces its code, so the reply text
// becomes LastErrorMessage.
void clsFTP::recordFailure(const char* operation) const {
    const auto& e = connection().lastError();
    recordError(e.serverReply.empty() ? e.code : kServerReplied, operation, e.message, e.serverReply);
}

// The event parameters are by reference, so both slots are rebuilt on every call in case a handler
// changed them. Values are narrowed to 32 bits.
void clsFTP::raiseProgress(std::int64_t current, std::int64_t total) {
    progressArgs_.resize(2);
    progressArgs_[0] = Variant(static_cast<std::int32_t>(current));
    progressArgs_[1] = Variant(static_cast<std::int32_t>(total));
    raiseEvent("FileTransferProgress", progressArgs_);
}

// Uses the mode chosen by SetMode (active unless changed) and the transfer limits; a failure is
// recorded under "InternetConnect".
bool clsFTP::OpenConnection(const std::string& sServer, const std::string& sUser, const std::string& sPassword) {
    if (connection().open(sServer, sUser, sPassword, passive_, transferLimits())) return true;
    recordFailure("InternetConnect");
    return false;
}

void clsFTP::CloseConnection() { connection_->close(); }

// Names are used as given, with no trimming and no progress. A local file that cannot be read is
// recorded as an own error before the connection is touched.
bool clsFTP::SimpleFTPPutFile(const std::string& sLocal, const std::string& sRemote) {
    constexpr const char* op = "SimpleFtpPutFile";
    std::unique_ptr<UploadFile> file;
    try {
        file = std::make_unique<UploadFile>(Paths::toHost(sLocal));
    } catch (const std::exception& e) {
        recordError(kOwnError, op, e.what());
        return false;
    }
    if (connection().upload(sRemote, ascii(), [&](char* b, std::size_t n) { return file->read(b, n); })) return true;
    recordFailure(op);
    return false;
}

// The download goes into a PendingFile that is committed only after the connection reports
// success. Exceptions from creating, writing or committing it are recorded as own errors.
bool clsFTP::SimpleFTPGetFile(const std::string& sLocal, const std::string& sRemote) {
    constexpr const char* op = "SimpleFtpGetFile";
    try {
        PendingFile pending(Paths::toHost(sLocal));
        if (!connection().download(sRemote, ascii(), [&](const char* d, std::size_t n) { return pending.write(d, n); })) {
            recordFailure(op);
            return false;
        }
        pending.commit();
        return true;
    } catch (const std::exception& e) {
        recordError(kOwnError, op, e.what());
        return false;
    }
}

// This and the three directory and delete members below forward one call each and record a failure
// under their own name.
bool clsFTP::RenameFTPFile(const std::string& sExisting, const std::string& sNewName) {
    if (connection().rename(sExisting, sNewName)) return true;
    recordFailure("RenameFTPFile");
    return false;
}

bool clsFTP::CreateFTPDirectory(const std::string& sDirectory) {
    if (connection().makeDirectory(sDirectory)) return true;
    recordFailure("CreateFTPDirectory");
    return false;
}

bool clsFTP::RemoveFTPDirectory(const std::string& sDirectory) {
    if (connection().removeDirectory(sDirectory)) return true;
    recordFailure("RemoveFTPDirectory");
    return false;
}

bool clsFTP::DeleteFTPFile(const std::string& sRemote) {
    if (connection().removeFile(sRemote)) return true;
    recordFailure("DeleteFTPFile");
    return false;
}

// Both references are trimmed in place. If either is then empty, the member returns false without
// recording any error.
bool clsFTP::FTPUploadFile(std::string& sLocal, std::string& sRemote) {
    sLocal = std::string(trimBlanks(sLocal));
    sRemote = std::string(trimBlanks(sRemote));
    if (sLocal.empty() || sRemote.empty()) return false;
    std::unique_ptr<UploadFile> file;
    try {
        file = std::make_unique<UploadFile>(Paths::toHost(sLocal));
    } catch (const std::exception& e) {
        recordError(kOwnError, "FTPUploadFile", e.what());
        return false;
    }
    const std::int64_t total = file->total();
    ChunkCadence cadence(total, [this](std::int64_t c, std::int64_t t) { raiseProgress(c, t); });
    const bool ok = connection().upload(sRemote, ascii(), [&](char* buffer, std::size_t capacity) {
        const std::size_t n = file->read(buffer, capacity);
        // Passes the cumulative count after this read, not n.
        cadence.moved(file->sent());
        return n;
    });
    if (!ok) {
        // How far the connection got decides the step name: nothing sent gives the open step.
        recordFailure(cadence.failedStep(connection().lastTransferBytes(), "FtpOpenFile:PutFile", "InternetWriteFile",
                                         "InternetWriteFile2"));
        return false;
    }
    // Always raised after success, so a 510-byte file raises 255, 510 and then 510 again.
    raiseProgress(total, total);
    return true;
}

// The size comes first from GetFTPFileSize; it sets the cadence and the completeness check.
bool clsFTP::FTPDownloadFile(std::string& sLocal, std::string& sRemote) {
    sLocal = std::string(trimBlanks(sLocal));
    sRemote = std::string(trimBlanks(sRemote));
    if (sLocal.empty() || sRemote.empty()) return false;
    const std::int64_t total = GetFTPFileSize(sRemote);
    // Covers a missing file (-1), a failed listing (-2, whose record is replaced here) and a
    // zero-length file, all reported as "FTP File Doesn't Exist".
    if (total <= 0) {
        recordError(kOwnError, "FTPDownloadFile", kFileMissingText);
        return false;
    }
    std::unique_ptr<PendingFile> pending;
    try {
        pending = std::make_unique<PendingFile>(Paths::toHost(sLocal));
    } catch (const std::exception& e) {
        recordError(kOwnError, "FTPDownloadFile", e.what());
        return false;
    }
    ChunkCadence cadence(total, [this](std::int64_t c, std::int64_t t) { raiseProgress(c, t); });
    std::int64_t received = 0;
    const bool ok = connection().download(sRemote, ascii(), [&](const char* data, std::size_t size) {
        // Returning false stops the download; the failure is then recorded under the step reached.
        if (!pending->write(data, size)) return false;
        received += static_cast<std::int64_t>(size);
        cadence.moved(received);
        return true;
    });
    // Worked out before checking ok because the short-transfer message below uses the same step.
    const char* step = cadence.failedStep(received, "FtpOpenFile:GetFile", "InternetReadFile", "InternetReadFile2");
    if (!ok) {
        recordFailure(step);
        return false;
    }
    // A binary copy is complete only with every byte the listing announced;
    // one in ASCII type may differ in its line ends, but never falls short.
    if (received < total || (!ascii() && received != total)) {
        // With a listed size of 1000, binary needs exactly 1000 bytes. ASCII accepts 1010 but
        // rejects 990.
        recordError(kOwnError, step,
                    "The transfer ended after " + std::to_string(received) + " of " + std::to_string(total) + " bytes");
        return false;
    }
    try {
        // Only a complete transfer is committed.
        pending->commit();
    } catch (const std::exception& e) {
        recordError(kOwnError, "FTPDownloadFile", e.what());
        return false;
    }
    // The final event is raised only after the commit.
    raiseProgress(total, total);
    return true;
}

// Returns an empty text on failure; recording it from a const member works because the error
// strings are mutable.
std::string clsFTP::FTPDirectory() const {
    std::string folder;
    if (connection().currentDirectory(folder)) return folder;
    recordFailure("FtpGetCurrentDirectory");
    return {};
}

void clsFTP::setFTPDirectory(std::string sDirectory) {
    if (!connection().changeDirectory(sDirectory)) recordFailure("FtpSetCurrentDirectory");
}

// Blanks become '?' and backslashes '/', then the pattern splits at the last '/': "out\my
// file.dat" gives folder "out/" and name "my?file.dat". The blank-turned-'?' makes this a wildcard
// name, so it goes to the listing.
std::int32_t clsFTP::GetFTPFileSize(const std::string& sFile) {
    std::string pattern = sFile;
    for (char& c : pattern) {
        if (c == ' ') c = '?';
        if (c == '\\') c = '/';
    }
    const std::size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // A plain name: the server describes the file itself, without a listing
    // (and its data connection). Anything else is matched in the listing.
    if (name.find_first_of("?*[") == std::string::npos) {
        platform::FtpEntry facts;
        // A failed query or a directory falls through to the listing. Only the low 32 bits of the
        // size are returned.
        if (connection().fileFacts(pattern, facts) && !facts.directory)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(facts.size & 0xffffffff));
    }
    std::vector<platform::FtpEntry> entries;
    // A failed listing with a server reply gives -1 with nothing recorded; without a reply, it
    // gives -2 with the failure recorded.
    if (!connection().list(folder, entries)) {
        // A folder the server does not have holds no such file.
        if (!connection().lastError().serverReply.empty()) return -1;
        recordFailure("FtpFindFirstFile");
        return -2;
    }
    for (const auto& entry : entries)
        if (::fnmatch(name.c_str(), entry.name.c_str(), FNM_NOESCAPE) == 0)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.size & 0xffffffff));
    // No entry matched: -1, nothing recorded.
    return -1;
}

bool clsFTP::GetLatestFile(const std::string& strDownloadPath, std::string& strFileName,
                           const std::string& strFileType) {
    std::vector<platform::FtpEntry> entries;
    // Without a server reply, the failure is recorded and one default entry is added so the search
    // goes on. With a reply, the member returns true and leaves strFileName unchanged.
    if (!connection().list(strDownloadPath, entries)) {
        if (connection().lastError().serverReply.empty()) {
            // Carry on with an empty record, as a failed search does.
            recordFailure("GetLatestFile");
            entries.push_back({});
        } else {
            recordError(kNoMoreFiles, "GetLatestFile", kNoMoreFilesText);
            return true;
        }
    }
    if (entries.empty()) {
        recordError(kNoMoreFiles, "GetLatestFile", kNoMoreFilesText);
        return true;
    }
    // The first entry is taken even when it is not of the type. A later entry replaces it only
    // with a strictly larger number, so on a tie the earlier entry stays.
    strFileName = entries[0].name;
    std::int32_t best = numberOf(entries[0].name, strFileType);
    std::int32_t last = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        last = numberOf(entries[i].name, strFileType);
        if (last > best) {
            best = last;
            strFileName = entries[i].name;
        }
    }
    recordError(kNoMoreFiles, "GetLatestFile", kNoMoreFilesText);
    // last starts at 0 and changes only when there are two or more entries. So a single entry of
    // another type still returns true with its name, while several entries return false only when
    // the first and the last both fail to match.
    return !(best == -1 && last == -1);
}

// Built once on first use; the names given here are the ones callers pass to invoke.
const ClassInfo& clsFTP::describe() {
    using C = clsFTP;
    // Both progress parameters are declared as by-reference 32-bit integers.
    auto byRefI4 = [](const char* name) {
        ParamInfo p;
        p.name = name;
        p.type = VarType::I4;
        p.byRef = true;
        return p;
    };
    static const ClassInfo info =
        ClassBuilder<C>("clsFTP", ids::kFTP)
            .method("OpenConnection", &C::OpenConnection, {"sServer", "sUser", "sPassword"})
            .method("CloseConnection", &C::CloseConnection)
            .method("SimpleFTPPutFile", &C::SimpleFTPPutFile, {"sLocal", "sRemote"})
            .method("SimpleFTPGetFile", &C::SimpleFTPGetFile, {"sLocal", "sRemote"})
            .method("RenameFTPFile", &C::RenameFTPFile, {"sExisting", "sNewName"})
            .method("CreateFTPDirectory", &C::CreateFTPDirectory, {"sDirectory"})
            .method("RemoveFTPDirectory", &C::RemoveFTPDirectory, {"sDirectory"})
            .method("DeleteFTPFile", &C::DeleteFTPFile, {"sRemote"})
            .method("FTPUploadFile", &C::FTPUploadFile, {"sLocal", "sRemote"})
            .method("FTPDownloadFile", &C::FTPDownloadFile, {"sLocal", "sRemote"})
            .get("FTPDirectory", &C::FTPDirectory)
            .put("FTPDirectory", &C::setFTPDirectory, "sDirectory")
            .method("GetFTPFileSize", &C::GetFTPFileSize, {"sFile"})
            .method("GetLatestFile", &C::GetLatestFile, {"strDownloadPath", "strFileName", "strFileType"})
            .method("SetTransferType", &C::SetTransferType, {"vType"})
            .method("SetMode", &C::SetMode, {"bActive"})
            .get("LastErrorMessage", &C::LastErrorMessage)
            .get("SimpleLastErrorMessage", &C::SimpleLastErrorMessage)
            .event("FileTransferProgress", {byRefI4("lCurrentBytes"), byRefI4("lTotalBytes")})
            .eventInterface(std::string(ids::kFTPEvents))
            .enumeration("eFTPTransferTypes", {{"FTP_ASCII", FTP_ASCII}, {"FTP_BINARY", FTP_BINARY}})
            .build();
    return info;
}

ZAN_POS_REGISTER_CLASS(clsFTP)

}  // namespace zan_pos

#pragma once

// An FTP client connection over libcurl. One connection lives from open() to
// close(): every operation reuses the same handle, so the control connection
// (and its login) is kept between them. Remote paths take "/" or "\" as
// separators; a path without a leading separator is relative to the current
// directory, which starts at the login directory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/transfer_limits.h"

namespace zan_pos::platform {

struct FtpEntry {
    std::string name;
    std::int64_t size = 0;
    std::optional<std::int64_t> modified;  // seconds since 1970 (UTC) when the server tells
    bool directory = false;
};

class FtpConnection {
public:
    // Receives downloaded data; false stops the transfer (a failure).
    using Sink = std::function<bool(const char* data, std::size_t size)>;
    // Fills `buffer` with up to `capacity` bytes of upload data; 0 at the
    // end; throws to stop the transfer (a failure).
    using Source = std::function<std::size_t(char* buffer, std::size_t capacity)>;

    FtpConnection();
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    // Connects and logs in. `server` is "host", "host:port", "[v6]:port", or
    // a URL "ftp://host[:port]", "ftps://host[:port]" (TLS from the start) or
    // "ftpes://host[:port]" (TLS required after AUTH). Passive mode, or
    // active mode with the data connection offered on the control
    // connection's own address.
    bool open(std::string_view server, std::string_view user, std::string_view password, bool passive,
              const TransferLimits& limits);
    void close();
    bool isOpen() const { return open_; }

    // The entries of a remote folder (without "." and "..").
    bool list(std::string_view folder, std::vector<FtpEntry>& entries);
    // The facts of one file, asked on the control connection alone (no data
    // connection); false when the server does not have the file or does not
    // answer this question.
    bool fileFacts(std::string_view remote, FtpEntry& entry);
    bool download(std::string_view remote, bool ascii, const Sink& sink);
    bool upload(std::string_view remote, bool ascii, const Source& source);
    bool rename(std::string_view from, std::string_view to);
    bool makeDirectory(std::string_view folder);
    bool removeDirectory(std::string_view folder);
    bool removeFile(std::string_view remote);
    // The current directory as the connection resolves relative paths.
    bool currentDirectory(std::string& folder);
    // Changes it after the server confirmed the folder exists.
    bool changeDirectory(std::string_view folder);

    const TransferError& lastError() const { return error_; }
    // Bytes moved by the last download or upload.
    std::int64_t lastTransferBytes() const { return transferred_; }

private:
    struct Request;
    bool perform(Request& request);
    bool command(std::string_view ftpCommand);
    std::string absolutePath(std::string_view remote) const;
    std::string urlOf(const std::string& absolute, bool folder) const;
    bool fail(std::string message);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool open_ = false;
    TransferError error_;
    std::int64_t transferred_ = 0;
};

}  // namespace zan_pos::platform

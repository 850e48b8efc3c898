#pragma once

#include <cstddef>
#include <string>

namespace zan_pos::platform {

// How long a transfer may wait for a peer, and whose certificates it trusts.
// No transfer runs without time-outs: a dead or silent server ends the call
// instead of holding the counter for ever.
struct TransferLimits {
    long connectTimeoutSeconds = 30;  // to establish the connection (and the FTP greeting)
    long stallTimeoutSeconds = 60;    // no byte moving in either direction for this long ends it
    std::string caFile;               // certificates to trust for https/ftps; empty: the system store
};

// The longest remote file listing (web or FTP) a transfer reads: a listing
// is a line of names, and one past this size is refused instead of filling
// memory.
inline constexpr std::size_t kMaxListingBytes = 8u << 20;

// What went wrong in the last failed operation of a connection. Never holds
// a password: the credentials travel in their own options, never in a URL or
// a command, so no text libcurl writes holds them.
struct TransferError {
    int code = 0;             // the libcurl result code (0: none)
    std::string message;      // libcurl's explanation, with detail
    std::string serverReply;  // the server's last reply when it refused the request, else empty
};

}  // namespace zan_pos::platform

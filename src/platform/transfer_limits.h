#pragma once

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

// What went wrong in the last failed operation of a connection. Never holds
// a password: texts are scrubbed of the credentials before they are kept.
struct TransferError {
    int code = 0;             // the libcurl result code (0: none)
    std::string message;      // libcurl's explanation, with detail
    std::string serverReply;  // the server's last reply when it refused the request, else empty
};

}  // namespace zan_pos::platform

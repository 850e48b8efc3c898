#pragma once

// The request sequence of the web transfers: with a proxy configured, one
// send through it with the workstation's own log-on and no server
// credentials, then (always) the send with the server credentials; only the
// last response counts.

#include <filesystem>
#include <string>

#include "platform/net/http_request.h"

namespace zan_pos {

struct WebCall {
    std::string method;  // "GET" or "PUT"
    std::string url;
    std::string user;
    const std::string* password = nullptr;  // plain, decrypted just before the call
    std::filesystem::path body;             // PUT: the file sent, read afresh for each send
};

// The status of the last response; `sink` receives its body when it is 200.
// A send that gets no complete response raises an AutomationError whose text
// holds no credentials.
long runWebCall(const WebCall& call, const platform::HttpRequest::Sink& sink);

}  // namespace zan_pos

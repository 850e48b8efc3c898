#pragma once

// One HTTP request object over libcurl, used like the scripting request
// object it stands for: configure the proxy, open, optionally set server
// credentials, send (GET, or PUT with a body streamed from a file), then read
// the status. Several sends on one object reuse its connection. The body of
// a response goes to a sink as it arrives.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/transfer_limits.h"

namespace zan_pos::platform {

class HttpRequest {
public:
    // Receives the response body; false stops the transfer (a failure).
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    explicit HttpRequest(TransferLimits limits = {});
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // The named proxy ("host:port" or a URL) for every host but those of the
    // bypass list: names separated by ";", "," or blanks, "*" wildcards,
    // "<local>" for host names without a dot. An empty proxy: direct.
    void setProxy(std::string_view proxy, std::string_view bypassList = {});
    // Whether `url` goes through the proxy under the current settings.
    bool usesProxy(std::string_view url) const;

    void open(std::string_view method, std::string_view url);
    // Server credentials for the following sends: Basic, Digest or NTLM, as
    // the server asks. Without them a send carries no credentials.
    void setCredentials(std::string_view user, std::string_view password);

    // Sends the request; the body of a PUT is read afresh from `body`. False
    // when no complete response arrived (connection, time-out, a body cut
    // off); status() is then 0 and errorText() says why.
    bool send(const Sink& sink, const std::filesystem::path& body = {});

    long status() const { return status_; }
    std::string errorText() const { return error_.message; }
    const TransferError& lastError() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    long status_ = 0;
    TransferError error_;
};

// The host of a URL ("" when it has none).
std::string hostOfUrl(std::string_view url);

// A URL path segment with everything but unreserved characters escaped.
std::string escapeUrlSegment(std::string_view segment);

}  // namespace zan_pos::platform

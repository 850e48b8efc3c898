#pragma once

// Internal to src/platform: the libcurl handle shared by FtpConnection and
// HttpRequest, with the settings every transfer takes.

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "platform/net/transfer_limits.h"

namespace zan_pos::platform::curl {

// One easy handle; libcurl is initialised once per process before the first.
class Easy {
public:
    Easy();
    ~Easy();
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    CURL* get() const { return handle_; }
    // Clears the per-request options, keeping the live connections.
    void reset();
    // Time-outs, certificate checks, the error buffer. Call after reset().
    void applyLimits(const TransferLimits& limits);
    // libcurl's explanation of `code` with the detail of the error buffer.
    std::string explain(CURLcode code) const;

private:
    CURL* handle_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

// A URL path segment with everything but unreserved characters escaped.
std::string escapeSegment(std::string_view segment);

}  // namespace zan_pos::platform::curl

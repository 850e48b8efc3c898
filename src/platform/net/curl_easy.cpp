/*
 * Owns one libcurl easy handle and sets the options every transfer shares. Before each request the
 * caller calls reset, then applyLimits, and after a failure it calls explain. explain reads the
 * error buffer that applyLimits registers, so its detail belongs to the last configured request.
 */
#include "platform/net/curl_easy.h"

#include <mutex>
#include <stdexcept>

namespace zan_pos::platform::curl {

namespace {
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // call_once leaves the flag unset when the lambda throws, so a failed start is tried again
        // by the next handle.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl cannot start");
    });
}
}  // namespace

Easy::Easy() {
    initialiseOnce();
    handle_ = curl_easy_init();
    if (!handle_) throw std::runtime_error("libcurl cannot make a handle");
}

Easy::~Easy() { curl_easy_cleanup(handle_); }

void Easy::reset() { curl_easy_reset(handle_); }

void Easy::applyLimits(const TransferLimits& limits) {
    // Cleared so that explain never appends the detail of an earlier request.
    errorBuffer_[0] = '\0';
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    // A stall: less than one byte a second for the whole stall time. The
    // server-response time-out covers an FTP server that stops answering
    // commands on a live control connection.
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, limits.stallTimeoutSeconds);
    curl_easy_setopt(handle_, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.stallTimeoutSeconds);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes libcurl check that the certificate names the host.
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.caFile.empty()) curl_easy_setopt(handle_, CURLOPT_CAINFO, limits.caFile.c_str());
}

std::string Easy::explain(CURLcode code) const {
    std::string text = curl_easy_strerror(code);
    // The detail is added only when it says more than the generic text.
    if (errorBuffer_[0] != '\0' && text != errorBuffer_) {
        text += ": ";
        text += errorBuffer_;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Each other byte becomes %XX in upper-case hex: "a b/c" gives "a%20b%2Fc".
std::string escapeSegment(std::string_view segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : segment) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace zan_pos::platform::curl

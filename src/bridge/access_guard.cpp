#include "bridge/access_guard.h"

#include <algorithm>

#include "frame/text.h"

namespace zan_pos::bridge {

namespace {

constexpr std::string_view kBearer = "Bearer ";

// The origin as browsers send it: no trailing slash.
std::string normaliseOrigin(std::string origin) {
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin;
}

// Compares in time that does not depend on where the texts differ.
bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

AccessGuard::AccessGuard(std::string token, int port, std::vector<std::string> extraOrigins)
    : token_(std::move(token)) {
    const std::string p = std::to_string(port);
    hosts_ = {"127.0.0.1:" + p, "localhost:" + p};
    allowed_ = {"http://127.0.0.1:" + p, "http://localhost:" + p};
    for (auto& o : extraOrigins) {
        std::string origin = normaliseOrigin(std::move(o));
        if (!origin.empty() && std::find(allowed_.begin(), allowed_.end(), origin) == allowed_.end())
            allowed_.push_back(std::move(origin));
    }
}

bool AccessGuard::isApiPath(std::string_view path) { return path.starts_with("/api/"); }

bool AccessGuard::originAllowed(std::string_view origin) const {
    return std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end();
}

bool AccessGuard::tokenMatches(std::string_view authorization) const {
    if (!authorization.starts_with(kBearer)) return false;
    return sameSecret(authorization.substr(kBearer.size()), token_);
}

std::optional<AccessGuard::Refusal> AccessGuard::check(std::string_view method, std::string_view path,
                                                       std::string_view host, std::string_view origin,
                                                       std::string_view authorization) const {
    const bool knownHost = std::any_of(hosts_.begin(), hosts_.end(),
                                       [&](const std::string& h) { return equalsNoCase(h, host); });
    if (!knownHost) return Refusal{403, "requests must be addressed to the bridge's loopback address"};
    if (!origin.empty() && !originAllowed(origin)) return Refusal{403, "origin not allowed"};
    // A preflight carries no credentials; it learns what the origin may send.
    if (method == "OPTIONS") return std::nullopt;
    if (isApiPath(path) && !tokenMatches(authorization)) return Refusal{401, "missing or wrong token"};
    return std::nullopt;
}

}  // namespace zan_pos::bridge

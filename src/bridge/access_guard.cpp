/*
 * Decides whether one bridge request may go on. check tests Host against the three loopback names
 * with the listening port, then a present Origin against the allowed list, then, for /api/ paths
 * other than preflights, the Bearer token. Configured extras and incoming origins both pass
 * through normaliseOrigin, so the two sides are compared in one form.
 */
#include "bridge/access_guard.h"

#include <algorithm>

#include "frame/text.h"

namespace zan_pos::bridge {

namespace {

constexpr std::string_view kBearer = "Bearer";

// The cast through unsigned char keeps bytes above 127 from reaching std::tolower as negative
// values.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Compares in time that does not depend on where the texts differ.
bool sameSecret(std::string_view a, std::string_view b) {
    // Texts of different lengths return at once; texts of equal length are always scanned to the
    // end, with every byte difference ORed into diff.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::string AccessGuard::normaliseOrigin(std::string_view origin) {
    while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
    // Without "://", as in "null", the text is only lowered, so "NULL" becomes "null" and is
    // refused like it.
    const auto schemeEnd = origin.find("://");
    if (schemeEnd == std::string_view::npos) return lower(origin);
    const std::string scheme = lower(origin.substr(0, schemeEnd));
    std::string authority = lower(origin.substr(schemeEnd + 3));
    // An origin has no path; a configured one might.
    if (const auto slash = authority.find('/'); slash != std::string::npos) authority.resize(slash);
    const std::string_view defaultPort = scheme == "http" ? ":80" : scheme == "https" ? ":443" : "";
    if (!defaultPort.empty() && authority.ends_with(defaultPort))
        authority.resize(authority.size() - defaultPort.size());
    return scheme + "://" + authority;
}

AccessGuard::AccessGuard(std::string token, int port, std::vector<std::string> extraOrigins)
    : token_(std::move(token)) {
    const std::string p = std::to_string(port);
    // allowed_ starts with the bridge's own http origin, which ownOrigin reads as the first
    // element.
    hosts_ = {"127.0.0.1:" + p, "localhost:" + p, "[::1]:" + p};
    allowed_ = {"http://127.0.0.1:" + p, "http://localhost:" + p, "http://[::1]:" + p};
    for (const auto& o : extraOrigins) {
        std::string origin = normaliseOrigin(o);
        // A sandboxed frame or a file: page says "null"; any such page
        // would share it, so it never identifies one.
        if (origin.empty() || origin == "null") continue;
        // Duplicates are dropped, so an extra that names the bridge's own origin adds nothing.
        if (std::find(allowed_.begin(), allowed_.end(), origin) == allowed_.end()) allowed_.push_back(std::move(origin));
    }
}

bool AccessGuard::isApiPath(std::string_view path) { return path.starts_with("/api/"); }

bool AccessGuard::originAllowed(std::string_view origin) const {
    const std::string o = normaliseOrigin(origin);
    if (o == "null") return false;
    return std::find(allowed_.begin(), allowed_.end(), o) != allowed_.end();
}

bool AccessGuard::tokenMatches(std::string_view token) const { return sameSecret(token, token_); }

bool AccessGuard::authorizationMatches(std::string_view authorization) const {
    // The scheme name is case-insensitive; one or more blanks follow it.
    if (authorization.size() <= kBearer.size() || !equalsNoCase(authorization.substr(0, kBearer.size()), kBearer))
        return false;
    std::string_view rest = authorization.substr(kBearer.size());
    // The size test above guarantees that rest is not empty here; "BearerX" fails, and every blank
    // before the token is skipped.
    if (rest.front() != ' ') return false;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return tokenMatches(rest);
}

std::optional<AccessGuard::Refusal> AccessGuard::check(std::string_view method, std::string_view path,
                                                       std::string_view host, std::string_view origin,
                                                       std::string_view authorization) const {
    const bool knownHost = std::any_of(hosts_.begin(), hosts_.end(),
                                       [&](const std::string& h) { return equalsNoCase(h, host); });
    if (!knownHost) return Refusal{403, "requests must be addressed to the bridge's loopback address"};
    // With an empty origin, only Host is checked before the token test.
    if (!origin.empty() && !originAllowed(origin)) return Refusal{403, "origin not allowed"};
    // A preflight carries no credentials; it learns what the origin may send.
    if (method == "OPTIONS") return std::nullopt;
    // Non-API paths, such as the page and its files, need no token.
    if (isApiPath(path) && !authorizationMatches(authorization)) return Refusal{401, "missing or wrong token"};
    return std::nullopt;
}

}  // namespace zan_pos::bridge

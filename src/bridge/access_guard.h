#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zan_pos::bridge {

// Who may talk to the bridge: requests addressed to a loopback name it
// listens on (a foreign Host is a page that rebound its name to us), coming
// from an allowed origin when a browser names one, and, for the API, carrying
// the bridge's token. Origins are compared as browsers mean them: scheme and
// host without regard to case, a default port the same as none.
class AccessGuard {
public:
    AccessGuard(std::string token, int port, std::vector<std::string> extraOrigins);

    struct Refusal {
        int status;
        std::string description;
    };
    // `origin` and `authorization` are empty when the request has none.
    std::optional<Refusal> check(std::string_view method, std::string_view path, std::string_view host,
                                 std::string_view origin, std::string_view authorization) const;

    bool originAllowed(std::string_view origin) const;
    // The bridge's own page, "http://127.0.0.1:PORT".
    const std::string& ownOrigin() const { return allowed_.front(); }
    const std::vector<std::string>& allowedOrigins() const { return allowed_; }
    // The token itself (the first message of a WebSocket carries it).
    bool tokenMatches(std::string_view token) const;

    static bool isApiPath(std::string_view path);
    // "HTTPS://Pos.Example:443/" -> "https://pos.example"
    static std::string normaliseOrigin(std::string_view origin);

private:
    // "Bearer TOKEN", the scheme in any case.
    bool authorizationMatches(std::string_view authorization) const;

    std::string token_;
    std::vector<std::string> hosts_;
    std::vector<std::string> allowed_;
};

}  // namespace zan_pos::bridge

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zan_pos::bridge {

// Who may talk to the bridge: requests addressed to the loopback name it
// listens on (a foreign Host is a page that rebound its name to us), coming
// from an allowed origin when a browser names one, and, for the API, carrying
// the token of this run.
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

    static bool isApiPath(std::string_view path);

private:
    bool tokenMatches(std::string_view authorization) const;

    std::string token_;
    std::vector<std::string> hosts_;
    std::vector<std::string> allowed_;
};

}  // namespace zan_pos::bridge

#pragma once

#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/object_table.h"

namespace zan_pos::bridge {

// The answer of one API request: its HTTP status and JSON body.
struct ApiAnswer {
    int status = 200;
    std::string json;
};

// The bridge's API, the same whether a request comes over HTTP or over a
// page's WebSocket. Runs the call on the caller's thread: a call may wait for
// the operator.
class Api {
public:
    Api(ObjectTable& table, const BridgeOptions& options) : table_(table), options_(options) {}

    // Does method + path name an API request?
    static bool knows(std::string_view method, std::string_view path);
    ApiAnswer handle(std::string_view method, std::string_view path, std::string_view body);

    // The text of a status the API answers ("missing or wrong token").
    static std::string_view statusText(int status);
    static ApiAnswer refusal(int status, std::string_view description);

private:
    ObjectTable& table_;
    const BridgeOptions& options_;
};

}  // namespace zan_pos::bridge

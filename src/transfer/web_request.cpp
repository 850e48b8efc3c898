/*
 * Sends one web transfer and returns the final response status. When a proxy is configured, a send
 * through it without credentials comes first. A send that fails becomes automation error 440.
 */
#include "transfer/web_request.h"

#include "frame/automation_error.h"
#include "central/mdl_central.h"
#include "frame/text.h"
#include "central/working_folders.h"
#include "transfer/transfer_settings.h"

namespace zan_pos {

namespace {
// The run-time error a failed send raises.
constexpr std::int32_t kSendFailed = 440;
}

long runWebCall(const WebCall& call, const platform::HttpRequest::Sink& sink) {
    const std::string proxy(trimBlanks(readSetting(setting::kProxy, setting::kProxyName)));
    const std::string bypass(trimBlanks(readSetting(setting::kProxy, setting::kByPassString)));
    platform::HttpRequest request(transferLimits());
    // Both sends go through this lambda, so a failed proxy send raises just as the real one does.
    // The message is built only from the request's own error text.
    auto send = [&](const platform::HttpRequest::Sink& target) {
        if (!request.send(target, call.body))
            throw AutomationError(kSendFailed, "The request to the server failed: " + request.errorText(),
                                  std::string(err::kComponentSource));
    };
    if (!proxy.empty()) {
        request.setProxy(proxy, bypass);
        request.open(call.method, call.url);
        send({});  // its answer is not examined
    }
    request.open(call.method, call.url);
    // A null password is sent as an empty one rather than being dereferenced.
    request.setCredentials(call.user, call.password ? *call.password : std::string());
    send(sink);
    return request.status();
}

}  // namespace zan_pos

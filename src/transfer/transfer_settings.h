#pragma once

#include <string_view>

#include "platform/net/transfer_limits.h"

namespace zan_pos {

// Section [TRANSFER] of setting.ini: the time-outs and the certificate file
// every FTP and HTTP transfer of the component uses.
namespace setting {
inline constexpr std::string_view kTransfer = "TRANSFER";
inline constexpr std::string_view kConnectTimeout = "ConnectTimeout";  // seconds, default 30
inline constexpr std::string_view kStallTimeout = "StallTimeout";      // seconds, default 60
inline constexpr std::string_view kCAFile = "CAFile";                  // empty: the system's CA store
}  // namespace setting

// The limits as the settings give them now; a missing, non-numeric or
// non-positive time-out takes its default.
platform::TransferLimits transferLimits();

}  // namespace zan_pos

namespace zan_pos::setting {
// Section [PROXY]: the proxy of the web transfers and the hosts that bypass it.
inline constexpr std::string_view kProxyName = "ProxyName";
inline constexpr std::string_view kByPassString = "ByPassString";
}  // namespace zan_pos::setting

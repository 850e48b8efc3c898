/*
 * Builds the network limits for each transfer from the [TRANSFER] settings. These are two
 * time-outs, each kept at its default unless its setting is a positive whole number, and an
 * optional certificate file mapped to a host path.
 */
#include "transfer/transfer_settings.h"

#include <charconv>

#include "central/mdl_central.h"
#include "frame/text.h"
#include "platform/files/paths.h"
#include "platform/files/settings.h"

namespace zan_pos {

namespace {

// A path is longer than the standard 49-character value allows.
constexpr std::int32_t kPathBufferSize = 1024;

long secondsSetting(std::string_view key, long fallback) {
    const std::string text(trimBlanks(readSetting(setting::kTransfer, key)));
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "", "30s", "abc", "0", "-5" and "+30" all fall back, since from_chars takes no plus sign. A
    // value too large for long is reported as an error by from_chars, so it falls back too.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value <= 0) return fallback;
    return value;
}

}  // namespace

platform::TransferLimits transferLimits() {
    platform::TransferLimits limits;
    limits.connectTimeoutSeconds = secondsSetting(setting::kConnectTimeout, limits.connectTimeoutSeconds);
    limits.stallTimeoutSeconds = secondsSetting(setting::kStallTimeout, limits.stallTimeoutSeconds);
    const std::string ca =
        mtdReadIni(platform::Settings::kFileName, setting::kTransfer, setting::kCAFile, "", kPathBufferSize);
    if (!ca.empty()) limits.caFile = platform::Paths::toHost(ca).string();
    return limits;
}

}  // namespace zan_pos

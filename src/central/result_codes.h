#pragma once

#include <cstdint>
#include <string_view>

namespace zan_pos::rc {

// Reader result codes the component's logic, and the simulated reader, use by number.
inline constexpr std::int32_t kErrorThreshold = 100000;  // results from here up are errors
inline constexpr std::int32_t kComErr = 100001;
inline constexpr std::int32_t kFileOpen = 100002;
inline constexpr std::int32_t kInvalidParam = 100003;
inline constexpr std::int32_t kComInvalidResponse = 100005;
inline constexpr std::int32_t kCardBlocked = 100019;
inline constexpr std::int32_t kNoCard = 100020;
inline constexpr std::int32_t kCardRejected = 100021;
inline constexpr std::int32_t kIncomplete = 100022;
inline constexpr std::int32_t kCardBlockedByCall = 100024;
inline constexpr std::int32_t kIncompleteSerial = 100025;
inline constexpr std::int32_t kPollTimeout = 100032;
inline constexpr std::int32_t kPollAuth = 100034;
inline constexpr std::int32_t kNoFund = 100048;
inline constexpr std::int32_t kExceedLimit = 100049;
inline constexpr std::int32_t kFirmwareUpgraded = 100099;
inline constexpr std::int32_t kXFileFirst = 90001;
inline constexpr std::int32_t kXFileLast = 90007;

}  // namespace zan_pos::rc

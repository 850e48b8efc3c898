#pragma once

// The entry points of the card reader library as a shared object exports
// them (plain C names). The bundled simulated reader implements all of them.

#include <cstdint>

extern "C" {
typedef std::int32_t (*DovInitCommFn)(std::uint8_t port, std::int32_t speed);
typedef std::int32_t (*DovPortCloseFn)();
typedef std::int32_t (*DovPollFn)(std::uint8_t subCommand, std::uint8_t timeout, char* pollData512);
typedef std::int32_t (*DovDeductFn)(std::int32_t amount, std::uint8_t* txnInfo65);
typedef std::int32_t (*DovAddValueFn)(std::int32_t amount, std::uint8_t type, std::uint8_t* txnInfo33);
typedef std::int32_t (*DovTxnAmtFn)(std::int32_t amount, std::int32_t remaining, std::uint8_t led,
                                    std::uint8_t sound);
typedef std::int32_t (*DovTimeVerFn)(std::int32_t* deviceInfo12);
typedef std::int32_t (*DovWriteIDFn)(std::int32_t id);
typedef std::int32_t (*DovResetFn)();
typedef std::int32_t (*DovXFileFn)(char* fileName128);
typedef std::int32_t (*DovHouseKeepingFn)();
// Bound when present, never called, not required.
typedef std::int32_t (*DovFirmUpgFn)(std::int32_t);
typedef std::int32_t (*DovDeferDeductFn)(std::int32_t, std::int32_t, std::uint8_t*);
typedef std::int32_t (*DovSendBlackFn)(std::int32_t);
typedef std::int32_t (*DovPINFn)(std::int32_t, std::int32_t);
}

namespace zan_pos::dov {
inline constexpr int kPollDataSize = 512;
inline constexpr int kDeductInfoSize = 65;
inline constexpr int kAddValueInfoSize = 33;
inline constexpr int kDeviceInfoCount = 12;
inline constexpr int kXFileNameSize = 128;
}  // namespace zan_pos::dov

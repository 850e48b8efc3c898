// The entry points of the simulated reader, with the C names and arguments of
// the reader library. Each checks its arguments, then runs on the session.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/os/dov_abi.h"
#include "sim/card_operations.h"
#include "sim/exchange_file.h"
#include "sim/session.h"
#include "sim/sim_codes.h"

// Keeps each entry point unmangled and visible from the shared library even when default
// visibility is hidden, so the component can bind it by its C name.
#define DOV_EXPORT extern "C" __attribute__((visibility("default")))

using zan_pos::sim::Call;
using zan_pos::sim::EntryPoint;
using zan_pos::sim::kInvalidParameter;
using zan_pos::sim::kOk;
using zan_pos::sim::Session;
using Fault = std::optional<std::int32_t>;

namespace {

// Argument bounds checked by Poll before the session runs; apart from this check, the timeout is
// never passed on.
constexpr std::uint8_t kHighestSubCommand = 2;
constexpr std::uint8_t kLongestTimeout = 30;

// Calls whose only work is to succeed, unless a result is queued.
std::int32_t plainCall(EntryPoint entry) {
    // The callback touches no state, so call.changed stays false for these calls.
    return Session::instance().run(entry, [](Call&, Fault fault) { return fault.value_or(kOk); });
}

// What the reader's display shows for one of its value fields.
std::string displayed(std::int32_t value) {
    // These two values are shown as text rather than amounts.
    constexpr std::int32_t kNothing = -30000, kErrorMark = -30001;
    if (value == kNothing) return "(blank)";
    if (value == kErrorMark) return "----";
    char text[32];
    // 125 shows as "$12.50" and -5 as "$-0.50".
    std::snprintf(text, sizeof text, "$%.2f", value / 10.0);  // the value unit is ten cents
    return text;
}

}  // namespace

DOV_EXPORT std::int32_t InitComm(std::uint8_t, std::int32_t) {
    // Both arguments are ignored; openOrClose already has the callback's signature, so it is
    // passed directly.
    return Session::instance().run(EntryPoint::InitComm, zan_pos::sim::openOrClose);
}

DOV_EXPORT std::int32_t PortClose() { return Session::instance().run(EntryPoint::PortClose, zan_pos::sim::openOrClose); }

DOV_EXPORT std::int32_t Poll(std::uint8_t subCommand, std::uint8_t timeout, char* pollData512) {
    if (!pollData512) return kInvalidParameter;
    // The buffer is blanked before the argument checks, so a refused call still leaves an empty
    // string.
    pollData512[0] = '\0';
    // Bad arguments are refused here and never reach the session.
    if (subCommand > kHighestSubCommand || timeout > kLongestTimeout) return kInvalidParameter;
    return Session::instance().run(EntryPoint::Poll, [&](Call& call, Fault fault) {
        return zan_pos::sim::poll(call, subCommand, pollData512, fault);
    });
}

DOV_EXPORT std::int32_t Deduct(std::int32_t amount, std::uint8_t* txnInfo65) {
    if (!txnInfo65) return kInvalidParameter;
    return Session::instance().run(EntryPoint::Deduct, [&](Call& call, Fault fault) {
        // A queued fault replaces the payment entirely, so the card's value and history stay as
        // they were.
        return fault ? *fault : zan_pos::sim::deduct(call, amount, txnInfo65);
    });
}

DOV_EXPORT std::int32_t AddValue(std::int32_t amount, std::uint8_t type, std::uint8_t* txnInfo33) {
    if (!txnInfo33) return kInvalidParameter;
    return Session::instance().run(EntryPoint::AddValue, [&](Call& call, Fault fault) {
        return fault ? *fault : zan_pos::sim::addValue(call, amount, type, txnInfo33);
    });
}

DOV_EXPORT std::int32_t TxnAmt(std::int32_t amount, std::int32_t remaining, std::uint8_t led, std::uint8_t sound) {
    return Session::instance().run(EntryPoint::TxnAmt, [&](Call&, Fault fault) {
        // Apart from a queued fault, the call only reports the display when verbose and never
        // changes state.
        if (fault) return *fault;
        if (Session::verbose())
            Session::warn("display: amount " + displayed(amount) + ", remaining " + displayed(remaining) +
                          ", LED " + std::to_string(led) + ", sound " + std::to_string(sound));
        return kOk;
    });
}

DOV_EXPORT std::int32_t TimeVer(std::int32_t* deviceInfo12) {
    if (!deviceInfo12) return kInvalidParameter;
    return Session::instance().run(EntryPoint::TimeVer, [&](Call& call, Fault fault) {
        // A faulted call leaves the caller's buffer untouched.
        if (fault) return *fault;
        zan_pos::sim::readDeviceInfo(call, deviceInfo12);
        return kOk;
    });
}

DOV_EXPORT std::int32_t WriteID(std::int32_t id) {
    return Session::instance().run(EntryPoint::WriteID, [&](Call& call, Fault fault) {
        if (fault) return *fault;
        // The written id stays in the state and deviceId uses it from then on.
        call.state.writtenId = id;
        call.changed = true;
        return kOk;
    });
}

DOV_EXPORT std::int32_t Reset() { return plainCall(EntryPoint::Reset); }

DOV_EXPORT std::int32_t XFile(char* fileName128) {
    if (!fileName128) return kInvalidParameter;
    return Session::instance().run(EntryPoint::XFile, [&](Call& call, Fault fault) {
        // Session::warn receives the reason when the exchange file cannot be written.
        return fault ? *fault : zan_pos::sim::writeExchangeFile(call, fileName128, Session::warn);
    });
}

DOV_EXPORT std::int32_t HouseKeeping() { return plainCall(EntryPoint::HouseKeeping); }

// The exported signatures are exactly those the component binds.
static_assert(std::is_same_v<decltype(&InitComm), DovInitCommFn>);
// Each assertion stops the build if an exported signature no longer matches the function-pointer
// type from dov_abi.h.
static_assert(std::is_same_v<decltype(&PortClose), DovPortCloseFn>);
static_assert(std::is_same_v<decltype(&Poll), DovPollFn>);
static_assert(std::is_same_v<decltype(&Deduct), DovDeductFn>);
static_assert(std::is_same_v<decltype(&AddValue), DovAddValueFn>);
static_assert(std::is_same_v<decltype(&TxnAmt), DovTxnAmtFn>);
static_assert(std::is_same_v<decltype(&TimeVer), DovTimeVerFn>);
static_assert(std::is_same_v<decltype(&WriteID), DovWriteIDFn>);
static_assert(std::is_same_v<decltype(&Reset), DovResetFn>);
static_assert(std::is_same_v<decltype(&XFile), DovXFileFn>);
static_assert(std::is_same_v<decltype(&HouseKeeping), DovHouseKeepingFn>);

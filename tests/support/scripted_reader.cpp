/*
 * Stands in for the reader. Each entry point records a Call with its entry name, its numeric
 * arguments and a copy of any transaction block, then takes its result from `next`. `next` hands
 * out the oldest answer queued for that entry; once that queue is empty, Poll falls back to the
 * card value and data from `setCard`. Every other entry then falls back to its entry in
 * `defaults_`, or to 0. Tests inspect the recorded calls with `count` and `callsTo`.
 */
#include "support/scripted_reader.h"

#include <algorithm>
#include <cstring>

namespace zan_pos::test {

void ScriptedReader::queue(const std::string& entry, std::int32_t result, std::string pollData) {
    // Answers queue first in, first out for each entry, ahead of any fallback value.
    queues_[entry].push_back(Answer{result, std::move(pollData)});
}

void ScriptedReader::setCard(std::int32_t value, std::string pollData) {
    cardValue_ = value;
    cardData_ = std::move(pollData);
}

int ScriptedReader::count(const std::string& entry) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.entry == entry; }));
}

std::vector<ScriptedReader::Call> ScriptedReader::callsTo(const std::string& entry) const {
    std::vector<Call> out;
    for (const auto& c : calls_)
        if (c.entry == entry) out.push_back(c);
    return out;
}

void ScriptedReader::record(Call call) {
    calls_.push_back(std::move(call));
    // The hook runs after the call is stored, so it sees `calls_` with this call already at the
    // end.
    if (onCall) onCall(calls_.back());
}

ScriptedReader::Answer ScriptedReader::next(const std::string& entry) {
    // operator[] makes an empty queue for an entry never queued, which then falls through to the
    // fallbacks.
    auto& q = queues_[entry];
    if (!q.empty()) {
        Answer a = q.front();
        q.pop_front();
        return a;
    }
    // An unqueued Poll returns the same card value and data every time, until `setCard` changes
    // them.
    if (entry == "Poll") return Answer{cardValue_, cardData_};
    const auto d = defaults_.find(entry);
    return Answer{d == defaults_.end() ? 0 : d->second, {}};
}

std::int32_t ScriptedReader::InitComm(std::uint8_t port, std::int32_t speed) {
    record({"InitComm", {port, speed}, {}});
    return next("InitComm").result;
}

std::int32_t ScriptedReader::PortClose() {
    record({"PortClose", {}, {}});
    return next("PortClose").result;
}

std::int32_t ScriptedReader::Poll(std::uint8_t subCommand, std::uint8_t timeout, char* pollData512) {
    record({"Poll", {subCommand, timeout}, {}});
    const Answer a = next("Poll");
    // At most 511 bytes are copied, so the NUL always fits in the 512-byte buffer. Data of 600
    // characters is cut to 511, with the NUL at index 511.
    const std::size_t n = std::min<std::size_t>(a.pollData.size(), 511);
    std::memcpy(pollData512, a.pollData.data(), n);
    pollData512[n] = '\0';
    return a.result;
}

std::int32_t ScriptedReader::Deduct(std::int32_t amount, std::uint8_t* txnInfo65) {
    // Exactly 65 bytes are copied from the caller's block, so the caller must pass at least that
    // many.
    record({"Deduct", {amount}, std::vector<std::uint8_t>(txnInfo65, txnInfo65 + 65)});
    return next("Deduct").result;
}

std::int32_t ScriptedReader::AddValue(std::int32_t amount, std::uint8_t type, std::uint8_t* txnInfo33) {
    record({"AddValue", {amount, type}, std::vector<std::uint8_t>(txnInfo33, txnInfo33 + 33)});
    return next("AddValue").result;
}

std::int32_t ScriptedReader::TxnAmt(std::int32_t amount, std::int32_t remaining, std::uint8_t led,
                                    std::uint8_t sound) {
    record({"TxnAmt", {amount, remaining, led, sound}, {}});
    return next("TxnAmt").result;
}

std::int32_t ScriptedReader::TimeVer(std::int32_t* deviceInfo12) {
    record({"TimeVer", {}, {}});
    const std::int32_t r = next("TimeVer").result;
    // The device info is copied out only on a 0 result; on any other result the caller's array is
    // left as it was.
    if (r == 0) std::copy(deviceInfo.begin(), deviceInfo.end(), deviceInfo12);
    return r;
}

std::int32_t ScriptedReader::WriteID(std::int32_t id) {
    record({"WriteID", {id}, {}});
    return next("WriteID").result;
}

std::int32_t ScriptedReader::Reset() {
    record({"Reset", {}, {}});
    return next("Reset").result;
}

std::int32_t ScriptedReader::XFile(char* fileName128) {
    record({"XFile", {}, {}});
    const std::int32_t r = next("XFile").result;
    if (r == 0) {
        // At most 127 characters are copied and no NUL is written, so the rest of the caller's
        // buffer keeps whatever it already held.
        const std::size_t n = std::min<std::size_t>(xfileName.size(), 127);
        std::memcpy(fileName128, xfileName.data(), n);
    }
    return r;
}

std::int32_t ScriptedReader::HouseKeeping() {
    record({"HouseKeeping", {}, {}});
    return next("HouseKeeping").result;
}

}  // namespace zan_pos::test

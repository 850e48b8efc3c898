#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/os/reader_library.h"

namespace zan_pos::test {

// An in-process reader for tests: every call is recorded, and each entry
// point answers from its own queue of scripted results, then from its
// default (0 for most; for Poll the card's value and poll data).
class ScriptedReader final : public platform::ReaderLibrary {
public:
    struct Call {
        std::string entry;              // "Poll", "TxnAmt", ...
        std::vector<std::int64_t> args; // the numeric arguments in order
        std::vector<std::uint8_t> block; // the transaction block of Deduct / AddValue
    };
    struct Answer {
        std::int32_t result = 0;
        std::string pollData;  // Poll only: what the buffer holds afterwards
    };

    // Next answers of one entry point, in order.
    void queue(const std::string& entry, std::int32_t result, std::string pollData = {});
    // What Poll answers once its queue is empty.
    void setCard(std::int32_t value, std::string pollData);
    void setDefault(const std::string& entry, std::int32_t result) { defaults_[entry] = result; }

    std::array<std::int32_t, 12> deviceInfo{};  // what TimeVer fills
    std::string xfileName;                      // what XFile writes into its buffer
    // Runs at every call, once it is recorded and before it answers.
    std::function<void(const Call&)> onCall;

    const std::vector<Call>& calls() const { return calls_; }
    int count(const std::string& entry) const;
    std::vector<Call> callsTo(const std::string& entry) const;
    void clearCalls() { calls_.clear(); }

    std::int32_t InitComm(std::uint8_t port, std::int32_t speed) override;
    std::int32_t PortClose() override;
    std::int32_t Poll(std::uint8_t subCommand, std::uint8_t timeout, char* pollData512) override;
    std::int32_t Deduct(std::int32_t amount, std::uint8_t* txnInfo65) override;
    std::int32_t AddValue(std::int32_t amount, std::uint8_t type, std::uint8_t* txnInfo33) override;
    std::int32_t TxnAmt(std::int32_t amount, std::int32_t remaining, std::uint8_t led, std::uint8_t sound) override;
    std::int32_t TimeVer(std::int32_t* deviceInfo12) override;
    std::int32_t WriteID(std::int32_t id) override;
    std::int32_t Reset() override;
    std::int32_t XFile(char* fileName128) override;
    std::int32_t HouseKeeping() override;

private:
    void record(Call call);
    Answer next(const std::string& entry);

    std::map<std::string, std::deque<Answer>> queues_;
    std::map<std::string, std::int32_t> defaults_;
    std::int32_t cardValue_ = 1000;
    std::string cardData_ = "12345678,10-20-1-0-3";
    std::vector<Call> calls_;
};

}  // namespace zan_pos::test

#pragma once

#include <memory>
#include <mutex>

#include "platform/reader_library.h"

namespace zan_pos::bridge {

// There is one card reader, and the reader library expects one caller at a
// time: while objects of several pages run side by side, their reader
// calls take turns here.
class LockedReader final : public platform::ReaderLibrary {
public:
    explicit LockedReader(std::shared_ptr<platform::ReaderLibrary> reader) : reader_(std::move(reader)) {}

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
    std::shared_ptr<platform::ReaderLibrary> reader_;
    std::mutex m_;
};

}  // namespace zan_pos::bridge

#include "bridge/locked_reader.h"

namespace zan_pos::bridge {

std::int32_t LockedReader::InitComm(std::uint8_t port, std::int32_t speed) {
    std::lock_guard lock(m_);
    return reader_->InitComm(port, speed);
}
std::int32_t LockedReader::PortClose() {
    std::lock_guard lock(m_);
    return reader_->PortClose();
}
std::int32_t LockedReader::Poll(std::uint8_t subCommand, std::uint8_t timeout, char* pollData512) {
    std::lock_guard lock(m_);
    return reader_->Poll(subCommand, timeout, pollData512);
}
std::int32_t LockedReader::Deduct(std::int32_t amount, std::uint8_t* txnInfo65) {
    std::lock_guard lock(m_);
    return reader_->Deduct(amount, txnInfo65);
}
std::int32_t LockedReader::AddValue(std::int32_t amount, std::uint8_t type, std::uint8_t* txnInfo33) {
    std::lock_guard lock(m_);
    return reader_->AddValue(amount, type, txnInfo33);
}
std::int32_t LockedReader::TxnAmt(std::int32_t amount, std::int32_t remaining, std::uint8_t led,
                                  std::uint8_t sound) {
    std::lock_guard lock(m_);
    return reader_->TxnAmt(amount, remaining, led, sound);
}
std::int32_t LockedReader::TimeVer(std::int32_t* deviceInfo12) {
    std::lock_guard lock(m_);
    return reader_->TimeVer(deviceInfo12);
}
std::int32_t LockedReader::WriteID(std::int32_t id) {
    std::lock_guard lock(m_);
    return reader_->WriteID(id);
}
std::int32_t LockedReader::Reset() {
    std::lock_guard lock(m_);
    return reader_->Reset();
}
std::int32_t LockedReader::XFile(char* fileName128) {
    std::lock_guard lock(m_);
    return reader_->XFile(fileName128);
}
std::int32_t LockedReader::HouseKeeping() {
    std::lock_guard lock(m_);
    return reader_->HouseKeeping();
}

}  // namespace zan_pos::bridge

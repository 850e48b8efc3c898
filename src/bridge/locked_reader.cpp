/*
 * Serialises calls to the wrapped reader library through one recursive mutex. Each forwarding
 * method locks it for the length of its own call. A Hold on the stack extends this: the outermost
 * Hold on a thread registers itself in a thread_local, and take() asks it to lock the mutex once
 * more. The turn then outlives the call's own unlock and is given back only when that Hold is
 * destroyed. Nested Holds do not register, and they release nothing.
 */
#include "bridge/locked_reader.h"

#include <algorithm>

namespace zan_pos::bridge {

namespace {
// The outermost Hold on this thread, or null when there is none.
thread_local LockedReader::Hold* currentHold = nullptr;
}  // namespace

LockedReader::Hold::Hold() : outermost_(currentHold == nullptr) {
    if (outermost_) currentHold = this;
}

LockedReader::Hold::~Hold() {
    if (!outermost_) return;
    // Each kept mutex was locked exactly one extra time by keep, so one unlock apiece returns it.
    // The unlocks run in reverse order of keeping.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) (*it)->unlock();
    currentHold = nullptr;
}

LockedReader::Hold* LockedReader::Hold::current() { return currentHold; }

void LockedReader::Hold::keep(std::recursive_mutex& turns) {
    // The mutex is kept once per Hold: a Hold spanning ten reader calls adds one lock, not ten.
    if (std::find(kept_.begin(), kept_.end(), &turns) != kept_.end()) return;
    turns.lock();  // cannot block: this thread holds it already
    kept_.push_back(&turns);
}

std::unique_lock<std::recursive_mutex> LockedReader::take() {
    // waiting_ counts only threads blocked on the lock; it drops again as soon as the turn is
    // taken.
    ++waiting_;
    std::unique_lock lock(turns_);
    --waiting_;
    if (Hold* hold = Hold::current()) hold->keep(turns_);
    return lock;
}

std::int32_t LockedReader::InitComm(std::uint8_t port, std::int32_t speed) {
    // Every forwarding method follows this pattern: the turn is held until the return value has
    // been produced.
    const auto turn = take();
    return reader_->InitComm(port, speed);
}
std::int32_t LockedReader::PortClose() {
    const auto turn = take();
    return reader_->PortClose();
}
std::int32_t LockedReader::Poll(std::uint8_t subCommand, std::uint8_t timeout, char* pollData512) {
    const auto turn = take();
    return reader_->Poll(subCommand, timeout, pollData512);
}
std::int32_t LockedReader::Deduct(std::int32_t amount, std::uint8_t* txnInfo65) {
    const auto turn = take();
    return reader_->Deduct(amount, txnInfo65);
}
std::int32_t LockedReader::AddValue(std::int32_t amount, std::uint8_t type, std::uint8_t* txnInfo33) {
    const auto turn = take();
    return reader_->AddValue(amount, type, txnInfo33);
}
std::int32_t LockedReader::TxnAmt(std::int32_t amount, std::int32_t remaining, std::uint8_t led,
                                  std::uint8_t sound) {
    const auto turn = take();
    return reader_->TxnAmt(amount, remaining, led, sound);
}
std::int32_t LockedReader::TimeVer(std::int32_t* deviceInfo12) {
    const auto turn = take();
    return reader_->TimeVer(deviceInfo12);
}
std::int32_t LockedReader::WriteID(std::int32_t id) {
    const auto turn = take();
    return reader_->WriteID(id);
}
std::int32_t LockedReader::Reset() {
    const auto turn = take();
    return reader_->Reset();
}
std::int32_t LockedReader::XFile(char* fileName128) {
    const auto turn = take();
    return reader_->XFile(fileName128);
}
std::int32_t LockedReader::HouseKeeping() {
    const auto turn = take();
    return reader_->HouseKeeping();
}

}  // namespace zan_pos::bridge

#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/reader_library.h"

namespace zan_pos::bridge {

// There is one card reader, and the reader library expects one caller at a
// time: while objects of several pages run side by side, their reader
// calls take turns here. A member call runs under a Hold: from its first
// reader call to its end it keeps the reader, so that no other object's
// reader call comes between the poll of a payment and its last reader call.
class LockedReader final : public platform::ReaderLibrary {
public:
    // Keeps every reader this thread takes until it ends; inside another
    // Hold on the same thread it leaves the keeping to the outer one.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        friend class LockedReader;
        static Hold* current();
        // Takes one more turn of `turns` (already held by this thread) and
        // keeps it until the hold ends; once per reader.
        void keep(std::recursive_mutex& turns);

        bool outermost_;
        std::vector<std::recursive_mutex*> kept_;
    };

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

    // How many reader calls are waiting for their turn.
    std::size_t waiting() const { return waiting_; }

private:
    // This thread's turn at the reader, for one call (and, under a Hold,
    // until the hold ends).
    std::unique_lock<std::recursive_mutex> take();

    std::shared_ptr<platform::ReaderLibrary> reader_;
    std::recursive_mutex turns_;
    std::atomic<std::size_t> waiting_{0};
};

}  // namespace zan_pos::bridge

#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/dov_abi.h"

namespace zan_pos::platform {

// The card reader library, one method per entry point. Results >= 100000 are
// the reader's error codes.
class ReaderLibrary {
public:
    virtual ~ReaderLibrary() = default;
    virtual std::int32_t InitComm(std::uint8_t port, std::int32_t speed) = 0;
    virtual std::int32_t PortClose() = 0;
    virtual std::int32_t Poll(std::uint8_t subCommand, std::uint8_t timeout, char* pollData512) = 0;
    virtual std::int32_t Deduct(std::int32_t amount, std::uint8_t* txnInfo65) = 0;
    virtual std::int32_t AddValue(std::int32_t amount, std::uint8_t type, std::uint8_t* txnInfo33) = 0;
    virtual std::int32_t TxnAmt(std::int32_t amount, std::int32_t remaining, std::uint8_t led,
                                std::uint8_t sound) = 0;
    virtual std::int32_t TimeVer(std::int32_t* deviceInfo12) = 0;
    virtual std::int32_t WriteID(std::int32_t id) = 0;
    virtual std::int32_t Reset() = 0;
    virtual std::int32_t XFile(char* fileName128) = 0;
    virtual std::int32_t HouseKeeping() = 0;
};

// Binds a shared object with dlopen on first use. Its path: env
// ZAN_POS_READER_LIB, else setting [OCTOPUS_FILE] READERLIB, else the bundled
// libdov_sim.so beside libzan_pos.so. A library that cannot be loaded, or
// lacks one of the eleven required entry points, raises AutomationError (48,
// 453) from the call that needed it; the four optional entry points are
// bound when present.
class DynamicReaderLibrary final : public ReaderLibrary {
public:
    DynamicReaderLibrary() = default;
    explicit DynamicReaderLibrary(std::filesystem::path library) : fixedPath_(std::move(library)) {}
    ~DynamicReaderLibrary() override;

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

    // The library that is, or will be, loaded.
    std::filesystem::path libraryPath() const;

    struct EntryPoints {
        DovInitCommFn InitComm = nullptr;
        DovPortCloseFn PortClose = nullptr;
        DovPollFn Poll = nullptr;
        DovDeductFn Deduct = nullptr;
        DovAddValueFn AddValue = nullptr;
        DovTxnAmtFn TxnAmt = nullptr;
        DovTimeVerFn TimeVer = nullptr;
        DovWriteIDFn WriteID = nullptr;
        DovResetFn Reset = nullptr;
        DovXFileFn XFile = nullptr;
        DovHouseKeepingFn HouseKeeping = nullptr;
        DovFirmUpgFn FirmUpg = nullptr;
        DovDeferDeductFn DeferDeduct = nullptr;
        DovSendBlackFn SendBlack = nullptr;
        DovPINFn PIN = nullptr;
    };

private:
    const EntryPoints& bound();

    std::filesystem::path fixedPath_;
    void* handle_ = nullptr;
    EntryPoints entries_;
};

// What loading a reader library gives, for a set-up check: the loader's
// message when it cannot be loaded, else the required entry points it lacks.
struct ReaderLibraryProbe {
    std::filesystem::path path;
    std::string loaderMessage;                    // empty: loaded
    std::vector<std::string> missingEntryPoints;  // empty: complete
};
ReaderLibraryProbe probeReaderLibrary(const std::filesystem::path& path);

// The folder libzan_pos.so was loaded from.
std::filesystem::path componentFolder();

}  // namespace zan_pos::platform

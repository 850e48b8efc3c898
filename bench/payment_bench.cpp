// The card terminal's own time for one deduct: poll, library call, log line
// and journal, with a card reader that answers at once and no operator. The
// journal is a real file, once on the disk (replaced durably: flushed to
// disk with its folder) and once on a memory file system, where the flush
// costs nothing. Peers: the reader calls alone, and the journal written as a
// plain overwrite that flushes nothing.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "frame/registry.h"
#include "platform/os/dialogs.h"
#include "platform/crypto/password_cipher.h"
#include "platform/os/services.h"

namespace {

namespace fs = std::filesystem;
using namespace zan_pos;

constexpr const char* kPassPhrase = "bench counter";
constexpr const char* kCardData = "51234567,0-0-1-1-2,7E4D21A9";
constexpr const char* kRecord =
    "{payTime:'12/12/2026 18:00:00',strCardNo:'51234567',deduct:1,receiptNo:'CH1-R0005678',clubhouseID:'CH1',"
    "octopusDeviceID:'1715004',octopusOldRemainingValue:'5000',octopusRemainingValue:'4999',"
    "octopusCardManufactureID:'7E4D21A9'}\r\n";

// A reader that always finds the same card and accepts every deduct.
class InstantReader final : public platform::ReaderLibrary {
public:
    std::int32_t InitComm(std::uint8_t, std::int32_t) override { return 0; }
    std::int32_t PortClose() override { return 0; }
    std::int32_t Poll(std::uint8_t, std::uint8_t, char* data) override {
        std::memcpy(data, kCardData, std::strlen(kCardData) + 1);
        return value_;
    }
    std::int32_t Deduct(std::int32_t amount, std::uint8_t*) override { return value_ - amount; }
    std::int32_t AddValue(std::int32_t amount, std::uint8_t, std::uint8_t*) override { return value_ + amount; }
    std::int32_t TxnAmt(std::int32_t, std::int32_t, std::uint8_t, std::uint8_t) override { return 0; }
    std::int32_t TimeVer(std::int32_t* info) override {
        info[0] = 1715004;
        return 0;
    }
    std::int32_t WriteID(std::int32_t) override { return 0; }
    std::int32_t Reset() override { return 0; }
    std::int32_t XFile(char*) override { return 0; }
    std::int32_t HouseKeeping() override { return 0; }

private:
    std::int32_t value_ = 5000;
};

// Drive C in a fresh folder under `base`, with the working folders and a
// pass phrase; removed afterwards.
class BenchDrive {
public:
    explicit BenchDrive(const fs::path& base) {
        std::string pattern = (base / "zan_pos_bench_XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(root_ / "DOV" / "Log");
        fs::create_directories(root_ / "DOV" / "ZAN_POS");
        std::ofstream(root_ / "DOV" / "ZAN_POS" / "setting.ini")
            << "[ACCESS]\nPassPhraseHash=" << platform::PassPhraseHash::make(kPassPhrase, 1000) << "\n";
        ::setenv("ZAN_POS_DRIVE_C", root_.c_str(), 1);
    }
    ~BenchDrive() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

void deduct(benchmark::State& state, const fs::path& base) {
    if (!fs::is_directory(base)) {
        state.SkipWithError(("no folder " + base.string()).c_str());
        return;
    }
    BenchDrive drive(base);
    const platform::ScopedServices scope(
        {nullptr, std::make_shared<platform::UnattendedDialogs>(), std::make_shared<InstantReader>()});
    const ObjectPtr octopus = createObject("ZAN_POS.clsOctopus");
    if (!octopus->invoke("mtdAuthorise", {Variant(kPassPhrase)}).toBool() || !octopus->invoke("mtdInitComm").toBool()) {
        state.SkipWithError("the terminal cannot be authorised");
        return;
    }
    for (auto _ : state) {
        std::vector<Variant> args{Variant(std::int32_t{1}), Variant("R0005678"), Variant("OP1"), Variant("CH1"),
                                  Variant("CH1-R0005678")};
        if (!octopus->invoke("mtdDeductTxn", args).toBool()) state.SkipWithError("a deduct failed");
    }
    // The activity log grows by two lines per deduct; start each run afresh.
    for (const auto& entry : fs::directory_iterator(drive.root() / "DOV" / "Log")) fs::remove(entry.path());
}

void readerCallsAlone(benchmark::State& state) {
    InstantReader reader;
    char data[512];
    std::uint8_t block[65] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.Poll(1, 30, data));
        benchmark::DoNotOptimize(reader.Deduct(1, block));
    }
}

void plainOverwrite(benchmark::State& state) {
    BenchDrive drive(fs::temp_directory_path());
    const fs::path journal = drive.root() / "DOV" / "Log" / "SD.log";
    for (auto _ : state) {
        std::ofstream out(journal, std::ios::binary | std::ios::trunc);
        out << kRecord;
    }
}

BENCHMARK_CAPTURE(deduct, journal_flushed, fs::temp_directory_path())->Name("Deduct/journal_disk_flushed");
BENCHMARK_CAPTURE(deduct, journal_in_memory, fs::path("/dev/shm"))->Name("Deduct/journal_tmpfs_no_flush");
BENCHMARK(readerCallsAlone)->Name("Deduct/reader_calls_alone");
BENCHMARK(plainOverwrite)->Name("Journal/plain_overwrite_disk");

}  // namespace

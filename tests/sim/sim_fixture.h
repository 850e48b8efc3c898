#pragma once

// Drives the built simulated reader through the component's own binding, with
// a scenario written into a temporary drive C.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/dov_abi.h"
#include "platform/os/reader_library.h"
#include "support/scoped_env.h"
#include "support/temp_drive.h"

namespace zan_pos::test {

struct PollResult {
    std::int32_t result;
    std::string data;  // the buffer up to its NUL
};

// The built library at ZAN_POS_READER_LIB, one temporary drive C and the
// scenario path in ZAN_POS_SIM_SCENARIO, both restored after each test.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* library = std::getenv("ZAN_POS_READER_LIB");
        ASSERT_NE(library, nullptr) << "ZAN_POS_READER_LIB must name the built libdov_sim.so";
        libraryPath_ = library;
        reader_ = std::make_unique<platform::DynamicReaderLibrary>(libraryPath_);
        scenario_.clear();
    }

    // Writes the scenario as C:\card.ini and points the simulator at it.
    std::filesystem::path useScenario(std::string_view text) {
        drive_.writeFile("card.ini", text);
        scenario_.set(scenarioPath().string());
        return scenarioPath();
    }
    std::filesystem::path scenarioPath() const { return drive_.path("card.ini"); }
    std::filesystem::path statePath() const { return drive_.path("card.ini.state"); }

    PollResult poll(std::uint8_t subCommand, std::uint8_t timeout = 30) {
        std::array<char, dov::kPollDataSize> buffer;
        buffer.fill('#');
        const std::int32_t result = reader_->Poll(subCommand, timeout, buffer.data());
        const auto end = std::find(buffer.begin(), buffer.end(), '\0');
        EXPECT_NE(end, buffer.end()) << "the poll data must end with a NUL inside the buffer";
        return {result, std::string(buffer.begin(), end)};
    }

    // A deduct for a receipt ending in 5678, packed as the component packs it.
    std::int32_t deduct(std::int32_t amount) {
        std::array<std::uint8_t, dov::kDeductInfoSize> block{};
        block[0] = 0x56;
        block[1] = 0x78;
        block[5] = 0x56;
        block[6] = 78;
        return reader_->Deduct(amount, block.data());
    }
    // An add-value for a receipt ending in 4321.
    std::int32_t addValue(std::int32_t amount, std::uint8_t type = 0) {
        std::array<std::uint8_t, dov::kAddValueInfoSize> block{};
        block[1] = 0x43;
        block[2] = 0x21;
        return reader_->AddValue(amount, type, block.data());
    }

    TempDrive drive_;
    ScopedEnv scenario_{"ZAN_POS_SIM_SCENARIO"};
    std::string libraryPath_;
    std::unique_ptr<platform::DynamicReaderLibrary> reader_;
};

// Splits at ",".
inline std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(',', start);
        out.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

}  // namespace zan_pos::test

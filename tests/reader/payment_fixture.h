#pragma once

// A card terminal ready to take payments: authorised, reader connected
// (device 1715004), the card 12345678 of value 5000 on the scripted reader,
// a recording receipt printer, ErrCode left at "100034" by an earlier poll,
// and the log folder emptied of what the set-up wrote.

#include <filesystem>
#include <string>
#include <vector>

#include "reader/octopus_fixture.h"
#include "reader/recording_printer.h"

namespace zan_pos::test {

inline constexpr const char* kCardNo = "12345678";
inline constexpr const char* kCardData = "12345678,10-20-1-0-3,MF01";
inline constexpr const char* kOtherCardData = "87654321,10-20-1-0-3,MF02";
inline constexpr std::int32_t kCardValue = 5000;
inline constexpr std::int32_t kDevice = 1715004;
inline constexpr const char* kEarlierErrCode = "100034";

class PaymentTest : public OctopusTest {
protected:
    void SetUp() override {
        env.reader->deviceInfo[0] = kDevice;
        env.reader->setCard(kCardValue, kCardData);
        configureAccess(env.drive, "[ZAN_POS]\nRWLLOG=C:\\DOV\\Log\n");
        authorise();
        ASSERT_TRUE(octopus->mtdInitComm());
        env.reader->queue("Poll", 100034);
        std::int16_t sub = 1, timeout = 10;
        ASSERT_FALSE(octopus->mtdPollTxn(sub, timeout, 1, 0));
        ASSERT_EQ(octopus->ErrCode(), kEarlierErrCode);
        env.reader->clearCalls();
        for (const auto& entry : std::filesystem::directory_iterator(env.drive.path("DOV/Log")))
            std::filesystem::remove(entry.path());
        ASSERT_TRUE(boxes().empty());
    }

    // The messages of today's API log lines of one category.
    std::vector<std::string> messages(std::string_view category) const {
        std::vector<std::string> out;
        const std::string tag = "\t" + std::string(category) + "\t";
        for (const auto& line : apiLog())
            if (const auto at = line.find(tag); at != std::string::npos) out.push_back(line.substr(at + tag.size()));
        return out;
    }
    std::string journal() const {
        return env.drive.exists("DOV/Log/SD.log") ? env.drive.readFile("DOV/Log/SD.log") : std::string();
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes()) out.push_back(b.text);
        return out;
    }
    void queuePolls(const std::vector<std::int32_t>& results, const char* data = kCardData) {
        for (const std::int32_t r : results) env.reader->queue("Poll", r, r < 100000 ? data : "");
    }

    RecordingPrinterScope printer;
};

}  // namespace zan_pos::test

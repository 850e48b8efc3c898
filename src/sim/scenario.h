#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/card.h"
#include "sim/entry_point.h"
#include "sim/fault_queue.h"

namespace zan_pos::sim {

// The eleven device numbers TimeVer reports, in their order; also the keys
// of the scenario's [DEVICE] section.
inline constexpr std::size_t kDeviceFieldCount = 11;
inline constexpr std::array<std::string_view, kDeviceFieldCount> kDeviceFieldNames{
    "DeviceID", "OperID", "DevTime", "CompID", "KeyVer", "EODVer",
    "BLVer",    "FIRMVer", "CCHSVer", "LocID",  "IntermBLVer",
};
inline constexpr std::size_t kDeviceIdField = 0;
inline constexpr std::size_t kDeviceTimeField = 2;
inline constexpr std::size_t kCompanyIdField = 3;

// Card values stay below the first error code, so a poll result is never
// mistaken for one.
inline constexpr std::int32_t kHighestValue = 99999;

// The most cards a scenario describes: [CARD], then [CARD.2] to [CARD.9].
inline constexpr std::size_t kMostCards = 9;

// Everything a scenario file describes: the cards, their values and recent
// transactions when the reader starts afresh and their stored-value limits,
// which card is on the reader and which ones the next polls find, the
// queued faults and the reader's device numbers.
struct Scenario {
    std::vector<CardSetup> cards;  // card n is cards[n - 1]; never empty
    std::int32_t onReader = 1;     // kEmptyReader when the reader is empty
    FaultQueue pollCards;          // the card each of the next polls finds
    std::array<FaultQueue, kEntryPointCount> faults;
    std::array<std::int32_t, kDeviceFieldCount> device{};
    bool deviceTimeGiven = false;  // otherwise DevTime is the current time
};

// The card and reader used without a scenario file.
Scenario builtInScenario();

using Warn = std::function<void(const std::string&)>;

// Reads a scenario file. A key that is missing keeps the built-in value; a
// value that does not make sense keeps it too and is reported through `warn`,
// one line each.
Scenario readScenario(const std::filesystem::path& file, const Warn& warn);

}  // namespace zan_pos::sim

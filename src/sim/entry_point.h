#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace zan_pos::sim {

// The eleven entry points; the names are also the keys of the scenario's
// [FAULTS] section and of the state file.
enum class EntryPoint : std::size_t {
    InitComm,
    PortClose,
    Poll,
    Deduct,
    AddValue,
    TxnAmt,
    TimeVer,
    WriteID,
    Reset,
    XFile,
    HouseKeeping,
};

inline constexpr std::size_t kEntryPointCount = 11;

inline constexpr std::array<std::string_view, kEntryPointCount> kEntryPointNames{
    "InitComm", "PortClose", "Poll",   "Deduct", "AddValue",     "TxnAmt",
    "TimeVer",  "WriteID",   "Reset", "XFile",  "HouseKeeping",
};

inline constexpr std::size_t indexOf(EntryPoint e) { return static_cast<std::size_t>(e); }

}  // namespace zan_pos::sim

#pragma once

#include <cstdint>

namespace zan_pos {

// eFTPTransferTypes: the transfer types of the FTP client class, also what
// its callers ask for by name.
inline constexpr std::int32_t FTP_ASCII = 1;
inline constexpr std::int32_t FTP_BINARY = 2;

}  // namespace zan_pos

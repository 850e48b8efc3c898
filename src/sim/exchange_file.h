#pragma once

#include <cstdint>

#include "sim/card_operations.h"
#include "sim/scenario.h"

namespace zan_pos::sim {

// Writes the exchange file: the payments made since the previous one, into
// the upload folder ([OCTOPUS_FILE] RWLUPLOAD of the component's settings,
// else C:\DOV\Upload). Its name goes into the first bytes of the caller's
// blank-filled 128-byte buffer; the rest stays as the caller left it, so the
// caller's text is the name followed by blanks. A file of the same name is
// never overwritten. Answers 0, or 100002 when the file cannot be written
// (the reason goes to `warn`).
std::int32_t writeExchangeFile(Call& call, char* fileName128, const Warn& warn);

}  // namespace zan_pos::sim

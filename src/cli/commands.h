#pragma once

#include <memory>

#include "cli/command.h"

namespace zan_pos::cli {

// One factory per subcommand; allCommands() (main.cpp) lists them in order.
std::unique_ptr<Command> makeCallCommand();
std::unique_ptr<Command> makeDescribeCommand();
std::unique_ptr<Command> makeCheckCommand();
std::unique_ptr<Command> makeTokenCommand();
std::unique_ptr<Command> makeServeCommand();
std::unique_ptr<Command> makePrintCommand();
std::unique_ptr<Command> makeDrawerCommand();
// File transfers (transfer_commands.cpp).
std::unique_ptr<Command> makeFtpCommand();
std::unique_ptr<Command> makeWebCommand();

}  // namespace zan_pos::cli

#pragma once

#include <string>
#include <vector>

namespace zan_pos::cli {

// Each sub-command of zanpos takes the words after its name and returns the
// process exit code.
int runCall(const std::vector<std::string>& args);
int runToken(const std::vector<std::string>& args);
int runServe(const std::vector<std::string>& args);
int runPrint(const std::vector<std::string>& args);
int runDrawer(const std::vector<std::string>& args);
// File transfers (transfer_commands.cpp).
int runFtp(const std::vector<std::string>& args);
int runWeb(const std::vector<std::string>& args);

}  // namespace zan_pos::cli

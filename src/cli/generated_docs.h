#pragma once

// The man page and the bash completion of zanpos, written from the same
// option declarations as each command's --help.

#include <string>
#include <vector>

namespace zan_pos::cli {

// zanpos(1) in roff.
std::string manPage(const std::string& topHelp, const std::string& version);

// A bash completion script for subcommands, their options, ProgIDs and
// member names.
std::string bashCompletion(const std::vector<std::string>& progIds);

}  // namespace zan_pos::cli

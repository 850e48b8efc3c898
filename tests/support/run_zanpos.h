#pragma once

#include <string>
#include <vector>

namespace zan_pos::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built zanpos (path in env ZAN_POS_ZANPOS) with `args`, feeding
// `input` on standard input; the environment is this process's own plus
// `extraEnv` ("NAME=value").
ProcessResult runZanpos(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                        const std::string& input = {});

// Runs `program` (a path, or a name looked up in PATH) the same way.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv = {}, const std::string& input = {});

// Runs the tests of this very program that `filter` names (gtest's filter
// syntax) in a child process, with `extraEnv` added to this environment.
ProcessResult runOwnTests(const std::string& filter, const std::vector<std::string>& extraEnv);

}  // namespace zan_pos::test

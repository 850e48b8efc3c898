#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_zanpos.h"

namespace zan_pos {
namespace {

// The host's output, standard error after standard output.
std::string runZanpos(const std::vector<std::string>& args, int& status) {
    const test::ProcessResult r = test::runZanpos(args);
    status = r.exitCode;
    return r.out + r.err;
}

// The edge cases a person checks at the command line, through the host the
// integrator uses: load a text, write the document back.
TEST(JsonCommandLine, LoadAndWriteThroughZanpos) {
    const char* zanpos = std::getenv("ZAN_POS_ZANPOS");
    ASSERT_TRUE(zanpos && std::filesystem::exists(zanpos)) << "ZAN_POS_ZANPOS does not name the built zanpos";
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"{'a':1,'a':2}", "{\"a\":1}"},
        {"{'a':12345678901}", "{}"},
        {"( {'Records': [ {'x':'1'} ], 'RecordCount':'1' } )", "{\"Records\":[{\"x\":\"1\"}],\"RecordCount\":\"1\"}"},
        {"/* c */ {'a':[1,2]} // tail", "{\"a\":[1,2]}"},
        {"{'a':1", "{\"a\":,\"\":}"},
    };
    for (const auto& c : cases) {
        int status = -1;
        const std::string out = runZanpos({"call", "ZAN_POS.clsJSON", "mtdStringToJSON", c.text, "--", "mtdToString"}, status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, std::string("True\n") + c.written + "\n") << c.text;
    }
    int status = -1;
    const std::string rejected =
        runZanpos({"call", "--json", "ZAN_POS.clsJSON", "mtdStringToJSON", "abc", "", "", ""}, status);
    EXPECT_NE(rejected.find("2070102, \"Invalid JSON String\", \"basGlobalJSONFunc.mfStringToJSON\""),
              std::string::npos)
        << rejected;
}

}  // namespace
}  // namespace zan_pos

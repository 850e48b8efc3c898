// Configuring on a machine without one of the libraries the build uses must
// stop in CMake, naming the library, rather than later in the compiler.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_zanpos.h"
#include "support/temp_drive.h"

namespace zan_pos {
namespace {

struct Group {
    std::vector<std::string> options;
    std::vector<std::string> packages;
};

TEST(Configure, EachMissingLibraryStopsConfigureByName) {
    const char* cmake = std::getenv("ZAN_POS_CMAKE");
    const char* source = std::getenv("ZAN_POS_SOURCE_DIR");
    ASSERT_TRUE(cmake && source);
    const Group groups[] = {
        {{"-DZAN_POS_TESTS=ON"}, {"OpenSSL", "CLI11", "ICU", "GTest", "Cups", "SQLite3", "ODBC", "CURL", "nlohmann_json"}},
        {{"-DZAN_POS_TESTS=OFF", "-DZAN_POS_BENCH=ON"},
         {"benchmark", "nlohmann_json", "RapidJSON", "simdjson", "jsoncpp"}},
    };
    for (const auto& group : groups) {
        test::TempDrive scratch;  // a fresh build folder, removed afterwards
        std::vector<std::string> args{"-S", source, "-B", scratch.root().string()};
        args.insert(args.end(), group.options.begin(), group.options.end());
        for (const auto& package : group.packages) args.push_back("-DCMAKE_DISABLE_FIND_PACKAGE_" + package + "=ON");
        const auto r = test::runProgram(cmake, args);
        EXPECT_NE(r.exitCode, 0) << r.out;
        for (const auto& package : group.packages)
            EXPECT_NE(r.err.find("CMAKE_DISABLE_FIND_PACKAGE_" + package + " is enabled"), std::string::npos)
                << package << " is not required:\n"
                << r.err;
    }
}

}  // namespace
}  // namespace zan_pos

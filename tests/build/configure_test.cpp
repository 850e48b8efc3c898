// Configuring on a machine without one of the libraries the build uses must
// stop in CMake, naming the library, rather than later in the compiler.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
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
        {{"-DZAN_POS_TESTS=ON"}, {"OpenSSL", "CLI11", "ICU", "GTest", "Cups", "SQLite3", "ODBC", "CURL", "Boost", "nlohmann_json"}},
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

// The libraries found through pkg-config, each missing in turn: pkg-config
// is shown every module file of the machine but that one.
TEST(Configure, EachMissingPkgConfigLibraryStopsConfigureByName) {
    const char* cmake = std::getenv("ZAN_POS_CMAKE");
    const char* source = std::getenv("ZAN_POS_SOURCE_DIR");
    ASSERT_TRUE(cmake && source);
    const auto searchPath = test::runProgram("pkg-config", {"--variable", "pc_path", "pkg-config"});
    ASSERT_EQ(searchPath.exitCode, 0) << searchPath.err;
    std::vector<std::filesystem::path> moduleFiles;
    std::stringstream folders(searchPath.out.substr(0, searchPath.out.find('\n')));
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().extension() == ".pc") moduleFiles.push_back(entry.path());
    }
    for (const std::string module : {"cairo", "cairo-pdf", "pango", "pangocairo", "fontconfig"}) {
        SCOPED_TRACE(module);
        test::TempDrive scratch;  // the module files shown, and a fresh build folder
        const auto shown = scratch.path("pkgconfig");
        std::filesystem::create_directories(shown);
        bool found = false;
        for (const auto& file : moduleFiles) {
            if (file.stem() == module) {
                found = true;
                continue;
            }
            std::error_code ec;  // the first of two files of one name wins, as in pkg-config
            std::filesystem::create_symlink(file, shown / file.filename(), ec);
        }
        ASSERT_TRUE(found) << "this machine has no " << module << ".pc to hide";
        const auto r = test::runProgram(
            cmake, {"-S", source, "-B", scratch.path("build").string(), "-DZAN_POS_TESTS=ON"},
            {"PKG_CONFIG_LIBDIR=" + shown.string(), "PKG_CONFIG_PATH="});
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("Package '" + module + "', required by 'virtual:world', not found"), std::string::npos)
            << module << " is not required:\n"
            << r.out << r.err;
    }
}

}  // namespace
}  // namespace zan_pos

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/run_zanpos.h"

namespace {

TEST(SimExports, AllElevenEntryPointsAreExportedUnderTheirPlainNames) {
    const char* library = std::getenv("ZAN_POS_READER_LIB");
    ASSERT_NE(library, nullptr);
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    for (const char* name : {"InitComm", "PortClose", "Poll", "Deduct", "AddValue", "TxnAmt", "TimeVer", "WriteID",
                             "Reset", "XFile", "HouseKeeping"})
        EXPECT_NE(::dlsym(handle, name), nullptr) << name;
    ::dlclose(handle);
}

// Its own helpers and the settings reader it links in stay inside, so they
// never stand in for the component's copies: no defined dynamic symbol names
// anything of the project's namespace.
TEST(SimExports, NothingOfTheProjectsNamespaceIsExported) {
    const char* library = std::getenv("ZAN_POS_READER_LIB");
    ASSERT_NE(library, nullptr);
    const auto symbols = zan_pos::test::runProgram("nm", {"--dynamic", "--defined-only", library});
    ASSERT_EQ(symbols.exitCode, 0) << symbols.err;
    std::istringstream lines(symbols.out);
    int defined = 0;
    for (std::string line; std::getline(lines, line);) {
        ++defined;
        // Mangled, the namespace is spelled 7zan_pos wherever it appears.
        EXPECT_EQ(line.find("7zan_pos"), std::string::npos) << line;
    }
    EXPECT_GE(defined, 11) << symbols.out;  // the entry points at least: the listing was read
}

}  // namespace

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SimExports, AllElevenEntryPointsAreExportedUnderTheirPlainNames) {
    const char* library = std::getenv("ZAN_POS_READER_LIB");
    ASSERT_NE(library, nullptr);
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    for (const char* name : {"InitComm", "PortClose", "Poll", "Deduct", "AddValue", "TxnAmt", "TimeVer", "WriteID",
                             "Reset", "XFile", "HouseKeeping"})
        EXPECT_NE(::dlsym(handle, name), nullptr) << name;
    // Its own helpers and the settings reader it links in stay inside, so
    // they never stand in for the component's copies.
    for (const char* hidden :
         {"_ZN7zan_pos3sim10parseInt32ESt17basic_string_viewIcSt11char_traitsIcEE",
          "_ZN7zan_pos8platform8Settings4readERKNSt10filesystem7__cxx114pathESt17basic_string_viewIcSt11char_"
          "traitsIcEESA_SA_m"})
        EXPECT_EQ(::dlsym(handle, hidden), nullptr) << hidden;
    ::dlclose(handle);
}

}  // namespace

// The main() of every test program: fixes the environment the tests expect
// (UTC, no operator, the built simulated reader and zanpos) before running
// them, whether they run under CTest or by hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Fontconfig keeps its configuration and font patterns for the life of the
// process once text has been laid out; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("ZAN_POS_DIALOGS", "unattended", 1);
    ::setenv("ZAN_POS_READER_LIB", ZAN_POS_TEST_READER_LIB, 0);
    ::setenv("ZAN_POS_ZANPOS", ZAN_POS_TEST_ZANPOS, 0);
    ::setenv("ZAN_POS_FIXTURES", ZAN_POS_TEST_FIXTURES, 0);
    ::setenv("ZAN_POS_SHARED_DATA", ZAN_POS_TEST_SHARED_DATA, 0);
    ::setenv("ZAN_POS_SOURCE_DIR", ZAN_POS_TEST_SOURCE_DIR, 0);
    ::setenv("ZAN_POS_CMAKE", ZAN_POS_TEST_CMAKE, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

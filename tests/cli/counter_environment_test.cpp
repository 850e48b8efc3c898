// The suite run from the shell of a working counter: the payment tests pay
// on the built simulated reader, never through the counter's reader library,
// and no drive folder of the counter is written.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_zanpos.h"
#include "support/temp_drive.h"

namespace zan_pos::test {
namespace {

TEST(CounterEnvironment, PaymentTestsNeverDriveTheCountersReader) {
    TempDrive counter;
    // A file where the counter's library would be: loading it fails, so a test
    // that used it could not pass.
    counter.writeFile("lib/libvendor.so", "not a library");
    const auto r = runOwnTests("PaymentDay.ADeductOf1250OnACardOf5000Leaves3750AndOneRecord",
                               {"ZAN_POS_READER_LIB=" + counter.path("lib/libvendor.so").string(),
                                "ZAN_POS_DRIVE_D=" + counter.path("D").string(),
                                "ZAN_POS_PRINTER=" + counter.path("printer").string(),
                                "ZAN_POS_SIM_SCENARIO=" + counter.path("card.ini").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_EQ(counter.names(""), std::vector<std::string>{"lib"}) << "something reached the counter's folders";
}

}  // namespace
}  // namespace zan_pos::test

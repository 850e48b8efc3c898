// The suite run from the shell of a working counter: the counter's printer,
// reader library, scheduler and proxy in the environment reach none of the
// tests, and nothing the tests print arrives at that printer.

#include <gtest/gtest.h>

#include "printing/printing_support.h"
#include "support/run_zanpos.h"

namespace zan_pos::test {
namespace {

TEST(CounterEnvironment, ACountersPrinterGetsNothingFromTheTests) {
    TempFolder counter;
    const auto printer = counter.path() / "printer";
    std::filesystem::create_directory(printer);
    // Both print to the default destination: the private scheduler's queue.
    const auto r = runOwnTests("CupsPrinting.ReceiptGoesToTheDefaultDestinationAsPdfJobs:"
                               "CupsPrinting.DrawerKickIsOneRawJobNamedDrawerkick",
                               {"ZAN_POS_PRINTER=" + printer.string(),
                                "ZAN_POS_READER_LIB=" + (counter.path() / "libvendor.so").string(),
                                "CUPS_SERVER=" + (counter.path() / "cups.sock").string(), "PRINTER=Counter",
                                "http_proxy=http://127.0.0.1:9"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 2 tests"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::is_empty(printer)) << "a test printed to the counter's printer";
}

}  // namespace
}  // namespace zan_pos::test

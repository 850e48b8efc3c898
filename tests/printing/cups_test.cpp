// Receipts and drawer kicks through a private CUPS scheduler to a raw queue
// whose device is a listener this test owns.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>

#include "frame/automation_error.h"
#include "frame/registry.h"
#include "printing/printing_support.h"
#include "printing/receipt_examples.h"
#include "support/scoped_env.h"
#include "support/test_environment.h"

namespace zan_pos::test {
namespace {

using namespace examples;

// Members are built in declaration order and destroyed in reverse, so the CUPS scheduler is torn
// down before the device listener and the environment.
class CupsPrinting : public ::testing::Test {
protected:
    TestEnvironment env;
    JobListener device;
    PrivateCups cups;
    TempFolder scratch;
};

TEST_F(CupsPrinting, ReceiptGoesToTheDefaultDestinationAsPdfJobs) {
    // The final true makes "Counter" the scheduler's default destination. No printer name is set,
    // so the receipt goes there.
    cups.addQueue("Counter", device.uri(), true);
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
    printer->invoke("IfInitPrinter");
    ASSERT_TRUE(printer->invoke("mtdTestPrinter").toBool());

    // mtdTestPrinter prints two documents, the official receipt and its copy, and each arrives at
    // the device as a separate PDF job.
    const auto jobs = device.waitForJobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ASSERT_TRUE(jobs[i].starts_with("%PDF-")) << i;
        const auto pdf = scratch.path() / ("job" + std::to_string(i) + ".pdf");
        // Each job is written to a file so that its text lines can be pulled out of the PDF and
        // checked in order.
        std::ofstream(pdf, std::ios::binary) << jobs[i];
        const auto lines = pdfLines(pdf);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "Testing");
        EXPECT_EQ(lines[1], i == 0 ? "Official Receipt" : "Receipt Copies");
        EXPECT_EQ(lines[2], "測試列印");
        EXPECT_EQ(lines[3], i == 0 ? "正式收據" : "收據副本");
        EXPECT_EQ(lines.back(), "End of Receipt");
    }
}

TEST_F(CupsPrinting, DrawerKickIsOneRawJobNamedDrawerkick) {
    cups.addQueue("Till", device.uri());
    // [PRINTER] Name sends the kick to the "Till" queue, and the five setting bytes are the job's
    // whole body.
    env.drive.writeSettings(
        "[PRINTER]\nName=Till\n[CASH_DRAWER_SETTINGS]\nPort=USB001\nB1=27\nB2=112\nB3=0\nB4=25\nB5=250\n");
    ObjectPtr drawer = createObject("ZAN_POS.clsCashDrawer");
    drawer->invoke("mtdOpenCashDrawer", {Variant(""), Variant(true)});

    const auto jobs = device.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], std::string("\x1B\x70\x00\x19\xFA", 5));
    // The scheduler finishes its record of the job just after the device has it.
    std::vector<std::string> titles;
    // Polls up to 100 times at 100 ms, about 10 s at most, stopping at the first non-empty list of
    // titles.
    for (int tries = 0; tries < 100 && titles.empty(); ++tries) {
        titles = cups.jobTitles("Till");
        if (titles.empty()) usleep(100000);
    }
    EXPECT_EQ(titles, std::vector<std::string>{"DRAWERKICK"});
}

// Both entry points report a missing queue by name: the drawer raises error 1, and the receipt
// printer returns false and puts the name in PrintErrDesc.
TEST_F(CupsPrinting, QueueThatDoesNotExistRaisesErrorOneNamingIt) {
    cups.addQueue("Till", device.uri());
    ObjectPtr drawer = createObject("ZAN_POS.clsCashDrawer");
    try {
        drawer->invoke("openTillDrawerUsb", {Variant("NoSuchTill"), Variant("27,112,0,25,250")});
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 1);
        EXPECT_EQ(e.description(),
                  "USB Printer Name specified [NoSuchTill] when trying to open the till drawer wasn't valid");
    }
    // A receipt to a queue that is not there fails too, and says so.
    env.drive.writeSettings("[PRINTER]\nName=NoSuchTill\n");
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
    printer->invoke("IfInitPrinter");
    EXPECT_FALSE(printer->invoke("mtdTestPrinter").toBool());
    EXPECT_NE(printer->getProperty("PrintErrDesc").toText().find("NoSuchTill"), std::string::npos);
}

// Three kicks, each with no bytes. The first has ZAN_POS_PRINTER naming a folder and lands there
// as a .bin file. The second has only the setting and lands in that folder. The third has neither
// and goes to the scheduler's default queue as five zero bytes.
TEST_F(CupsPrinting, EnvironmentNameComesBeforeTheSettingWhichComesBeforeTheCupsDefault) {
    cups.addQueue("Counter", device.uri(), true);
    TempFolder fromSetting, fromEnvironment;
    env.drive.writeSettings("[PRINTER]\nName=" + fromSetting.path().string() + "\n");
    ObjectPtr drawer = createObject("ZAN_POS.clsCashDrawer");
    {
        const ScopedEnv printer("ZAN_POS_PRINTER", fromEnvironment.path().string());
        drawer->invoke("mtdOpenCashDrawer", {Variant(""), Variant(false)});
    }
    drawer->invoke("mtdOpenCashDrawer", {Variant(""), Variant(false)});
    env.drive.writeSettings("");
    drawer->invoke("mtdOpenCashDrawer", {Variant(""), Variant(false)});

    // Exactly one file in each folder shows that each kick went to a single destination, not to
    // every source that was set.
    ASSERT_EQ(fromEnvironment.files().size(), 1u);
    EXPECT_EQ(fromEnvironment.files()[0].extension(), ".bin");
    ASSERT_EQ(fromSetting.files().size(), 1u);
    const auto jobs = device.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], std::string(5, '\0'));
}

// A scheduler that takes the connection and never answers, or none at all:
// the print fails with a reason once the configured time (1 s) has passed,
// long before the deadline of this test.
TEST(CupsUnavailable, NoPrinterIsAFailureWithAReasonNotAHang) {
    TestEnvironment env;
    TempFolder folder;
    const std::string silent = (folder.path() / "silent.sock").string();
    // The socket is bound and listening but never accepts. A client's connect completes into the
    // backlog and then gets no reply, which is the "silent" scheduler.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", silent.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    // Timeout=1 gives the print its 1 s limit, so both the silent and the absent server should
    // fail well inside the 30 s guard.
    env.drive.writeSettings("[PRINTER]\nTimeout=1\n");

    // The second path is never created, so connecting to it fails at once instead of stalling.
    for (const std::string& server : {silent, (folder.path() / "absent.sock").string()}) {
        SCOPED_TRACE(server);
        const ScopedEnv scheduler("CUPS_SERVER", server);
        // Each attempt runs apart so that a hang fails the test instead of stalling it.
        auto attempt = std::async(std::launch::async, [] {
            ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
            printer->invoke("IfInitPrinter");
            EXPECT_FALSE(printer->invoke("mtdTestPrinter").toBool());
            EXPECT_FALSE(printer->getProperty("PrintSuccess").toBool());
            EXPECT_NE(printer->getProperty("PrintErrDesc").toText().find("No printer"), std::string::npos);

            ObjectPtr drawer = createObject("ZAN_POS.clsCashDrawer");
            EXPECT_THROW(drawer->invoke("openTillDrawerUsb", {Variant("Till"), Variant("27")}), AutomationError);
        });
        if (attempt.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting for the scheduler after 30 s with a time-out of 1 s";
            // Buffered output is flushed first because _Exit runs no destructors or stdio cleanup,
            // and the failure message would be lost.
            std::fflush(nullptr);
            std::_Exit(1);  // the attempt cannot be abandoned, and waiting on it would hang the run
        }
        // get rethrows any exception that escaped the worker, such as an unexpected
        // AutomationError from the receipt printer.
        attempt.get();
    }
    ::close(fd);
}

}  // namespace
}  // namespace zan_pos::test

// A thermal printer driven directly over a socket or a serial line: the
// receipt arrives as ESC/POS raster data at the head's width that decodes to
// the same picture as the PDF of the same receipt; the printer is asked its
// status first; the line is set to the configured speed and flow control.

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "frame/automation_error.h"
#include "frame/registry.h"
#include "platform/print/spooler.h"
#include "platform/print/system_spooler.h"
#include "printing/escpos_decoder.h"
#include "printing/printing_support.h"
#include "printing/receipt_examples.h"
#include "support/test_environment.h"

namespace zan_pos::test {
namespace {

constexpr std::string_view kCut{"\x1D\x56\x42\x00", 4};
const std::string kDrawerKick("\x1B\x70\x00\x19\xFA", 5);

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DirectPrinter : public ::testing::Test {
protected:
    TestEnvironment env;
    JobListener device;
    TempFolder folder;
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
    ObjectPtr drawer = createObject("ZAN_POS.clsCashDrawer");

    void SetUp() override { printer->invoke("IfInitPrinter"); }
    void usePrinter(const std::string& name, const std::string& more = "") {
        env.drive.writeSettings("[PRINTER]\nName=" + name + "\n" + more);
    }
    bool printTestReceipt() { return printer->invoke("mtdTestPrinter").toBool(); }
    std::string printErrDesc() { return printer->getProperty("PrintErrDesc").toText(); }
    void kickDrawer(const std::string& name) {
        drawer->invoke("openTillDrawerUsb", {Variant(name), Variant("27,112,0,25,250")});
    }
};

// The picture a printer receives is the PDF's, cut to the head's width: the
// head sits in the middle of the paper.
TEST_F(DirectPrinter, ReceiptArrivesAsRasterOfTheHeadWidthThatMatchesThePdf) {
    usePrinter(device.uri());
    ASSERT_TRUE(printTestReceipt()) << printErrDesc();
    const auto jobs = device.waitForJobs(2);
    ASSERT_EQ(jobs.size(), 2u);

    usePrinter(folder.path().string());
    ASSERT_TRUE(printTestReceipt());
    const auto pdfs = folder.files();
    ASSERT_EQ(pdfs.size(), 2u);

    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const EscPosJob job = decodeEscPos(jobs[i]);
        EXPECT_TRUE(job.initialised);
        EXPECT_TRUE(job.cutAtEnd);
        // 80 mm paper, 72 mm printable at 203 dots per inch: the head's 576 dots.
        EXPECT_EQ(job.image.width, 576);

        // The PDF keeps the paper's 80 mm (640 dots); 4 mm of it lie left of the head.
        EXPECT_EQ(renderPdfPage(pdfs[i], 203).width, 640);
        const Bitmap reference = renderPdfPage(pdfs[i], 203, 32, 576);
        EXPECT_EQ(reference.width, 576);
        EXPECT_NEAR(reference.height, job.image.height, 1);
        ASSERT_GT(reference.ink(), 5000u);
        // The two renderers may place an edge a dot apart, no more.
        const std::size_t strayOurs = unmatchedInk(job.image, reference);
        const std::size_t strayReference = unmatchedInk(reference, job.image);
        EXPECT_LT(static_cast<double>(strayOurs) / job.image.ink(), 0.02) << strayOurs;
        EXPECT_LT(static_cast<double>(strayReference) / reference.ink(), 0.02) << strayReference;
    }
}

TEST_F(DirectPrinter, RasterWidthFollowsThePrintableWidth) {
    const struct {
        const char* settings;
        int dots;
    } cases[] = {
        {"", 576},                              // 80 mm paper: 72 mm printable
        {"PaperWidth=58\n", 384},               // 58 mm paper: 48 mm printable
        {"PaperWidth=80\nPrintWidth=64\n", 512},
        {"PaperWidth=80\nPrintWidth=72\nDpi=180\n", 512},
    };
    std::size_t received = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        usePrinter(device.uri(), c.settings);
        ASSERT_TRUE(printer->invoke("mtdPrint100022ErrReceipt", {Variant(std::int32_t{125}), "R", "U", "255", "C",
                                                                  "S"})
                        .toBool())
            << printErrDesc();
        const auto jobs = device.waitForJobs(++received);
        ASSERT_EQ(jobs.size(), received);
        const EscPosJob job = decodeEscPos(jobs.back());
        EXPECT_EQ(job.image.width, c.dots);
        EXPECT_GT(job.image.ink(), 1000u);
    }
}

// Longer than one picture the drawing library can hold (32767 rows, 4.1 m
// at 203 dpi): drawn and sent in bands, all of it arrives.
TEST_F(DirectPrinter, ReceiptLongerThanFourMetresArrivesWhole) {
    std::string items = R"({"chargeDetail":[],"items":[)";
    constexpr int kItems = 1500;
    for (int i = 1; i <= kItems; ++i)
        items += std::string(i > 1 ? "," : "") + R"({"TxnID":")" + std::to_string(i) +
                 R"(", "ItemName":"Fee", "amount":"1.00", "TxnType":"Cash", "Extra":""})";
    items += "]}";
    usePrinter(device.uri());
    ASSERT_TRUE(printer->invoke("mtdPrintReceipt", {Variant(examples::headerWith("CheckOctopus")), Variant(""),
                                                    Variant(items)})
                    .toBool())
        << printErrDesc();
    const auto jobs = device.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    const EscPosJob job = decodeEscPos(jobs[0]);
    EXPECT_TRUE(job.cutAtEnd);
    EXPECT_GT(job.image.height, 32767 + 2000);
    EXPECT_LE(job.tallestBand, 1024);
    // The last rows are drawn too: ink in the final 100 rows above the margin.
    std::size_t inkAtEnd = 0;
    for (int y = job.image.height - 100; y < job.image.height; ++y)
        for (int x = 0; x < job.image.width; ++x) inkAtEnd += job.image.at(x, y);
    EXPECT_GT(inkAtEnd, 100u);
}

TEST_F(DirectPrinter, DrawerKickIsTheFiveBytesAloneWithoutAStatusRequest) {
    usePrinter(device.uri());
    drawer->invoke("mtdOpenCashDrawer", {Variant(""), Variant(false), Variant("27"), Variant("112"), Variant("0"),
                                         Variant("25"), Variant("250")});
    const auto jobs = device.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], kDrawerKick);
    EXPECT_TRUE(device.statusRequests().empty());
}

// Paper out, cover open and an error state are told, and nothing is printed;
// a printer that answers nothing is printed to.
TEST_F(DirectPrinter, StatusBeforeAReceiptFailsItWithTheReason) {
    const struct {
        int request;
        unsigned char answer;
        const char* reason;  // empty: printed
    } cases[] = {
        {2, 0x12, ""},
        {2, 0x12 | 0x04, "cover is open"},
        {2, 0x12 | 0x20, "paper is out"},
        {4, 0x12 | 0x60, "paper is out"},
        {4, 0x12 | 0x0C, ""},  // paper near its end still prints
        {2, 0x12 | 0x40, "error"},
    };
    usePrinter(device.uri());
    std::size_t received = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.request) + ": " + std::to_string(c.answer));
        device.answerStatus(2, 0x12);
        device.answerStatus(4, 0x12);
        device.answerStatus(c.request, c.answer);
        const bool printed = printer->invoke("mtdPrintErrReceipt", {Variant(examples::kHeader), Variant(""),
                                                                    Variant("100022"), Variant(""), Variant("1"),
                                                                    Variant("2")})
                                 .toBool();
        const auto jobs = device.waitForJobs(++received);
        ASSERT_EQ(jobs.size(), received);
        if (*c.reason == 0) {
            EXPECT_TRUE(printed) << printErrDesc();
            EXPECT_TRUE(decodeEscPos(jobs.back()).cutAtEnd);
            continue;
        }
        EXPECT_FALSE(printed);
        EXPECT_FALSE(printer->getProperty("PrintSuccess").toBool());
        EXPECT_NE(printErrDesc().find(c.reason), std::string::npos) << printErrDesc();
        EXPECT_TRUE(jobs.back().empty()) << "printed although the printer cannot";
    }
    const auto asked = device.statusRequests();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], 2);
    EXPECT_EQ(asked[1], 4);

    device.stayQuiet();
    ASSERT_TRUE(printTestReceipt()) << printErrDesc();
    EXPECT_EQ(device.waitForJobs(received + 2).size(), received + 2);
}

// The printer's reason is cleared by the next receipt that prints; the
// section error "Wrong Printer Type" stays as it always did.
TEST_F(DirectPrinter, PrinterFailureTextIsClearedByTheNextGoodPrint) {
    usePrinter(device.uri());
    device.answerStatus(4, 0x12 | 0x60);
    EXPECT_FALSE(printTestReceipt());
    EXPECT_NE(printErrDesc().find("paper is out"), std::string::npos);
    device.answerStatus(4, 0x12);
    ASSERT_TRUE(printTestReceipt());
    EXPECT_EQ(printErrDesc(), "");

    EXPECT_FALSE(printer->invoke("mtdPrintReceipt", {Variant(examples::kHeader), Variant(R"({"receiptDetails":[]})")})
                     .toBool());
    EXPECT_EQ(printErrDesc(), "Wrong Printer Type");
    ASSERT_TRUE(printTestReceipt());
    EXPECT_EQ(printErrDesc(), "Wrong Printer Type");
}

// A name under /dev/ is a printer only when it resolves to a character
// device under /dev: nothing is written to anything else.
TEST_F(DirectPrinter, DeviceNameThatIsNotADeviceWritesNothing) {
    const auto victim = folder.path() / "victim";
    std::ofstream(victim) << "keep me";
    char shm[] = "/dev/shm/zan_pos_lp_XXXXXX";
    const int fd = ::mkstemp(shm);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string regularUnderDev = shm;
    std::ofstream(regularUnderDev) << "keep me";
    const std::string linkUnderDev = regularUnderDev + "-link";
    std::filesystem::create_symlink(victim, linkUnderDev);

    for (const std::string& name : {"/dev/.." + victim.string(), regularUnderDev, linkUnderDev,
                                    std::string("/dev/no-such-device")}) {
        SCOPED_TRACE(name);
        try {
            kickDrawer(name);
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 1);
        }
        usePrinter(name);
        EXPECT_FALSE(printTestReceipt());
        EXPECT_FALSE(printErrDesc().empty());
        EXPECT_THROW(platform::describePrinter(name), platform::PrintError);
    }
    EXPECT_EQ(readAll(victim), "keep me");
    EXPECT_EQ(readAll(regularUnderDev), "keep me");
    std::filesystem::remove(linkUnderDev);
    std::filesystem::remove(regularUnderDev);
    // A character device is one.
    EXPECT_NO_THROW(kickDrawer("/dev/null"));
    usePrinter("/dev/null");
    EXPECT_EQ(platform::describePrinter("/dev/null"), "device /dev/null: receipts as ESC/POS raster");
}

// A serial printer: a pseudo-terminal stands in for /dev/ttyUSB0.
TEST_F(DirectPrinter, SerialLineIsSetRawToTheConfiguredSpeedAndFlowControl) {
    PtyPrinter line;
    const struct {
        const char* settings;
        speed_t speed;
        bool rtscts;
        bool xonxoff;
    } cases[] = {
        {"", B9600, true, false},
        {"Baud=115200\nFlowControl=xonxoff\n", B115200, false, true},
        {"Baud=19200\nFlowControl=none\n", B19200, false, false},
    };
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        usePrinter(line.devicePath(), c.settings);
        kickDrawer(line.devicePath());
        expected += kDrawerKick;
        EXPECT_EQ(line.waitForBytes(expected.size()), expected);
        const termios t = line.lineSettings();
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtscts);
        EXPECT_EQ((t.c_iflag & IXON) != 0, c.xonxoff);
        EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.xonxoff);
        // Raw: bytes pass unchanged both ways.
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | ISTRIP), 0u);
    }
    for (const char* bad : {"Baud=12345\n", "FlowControl=maybe\n"}) {
        usePrinter(line.devicePath(), bad);
        EXPECT_FALSE(printTestReceipt()) << bad;
        EXPECT_NE(printErrDesc().find(std::string(bad).substr(0, std::string(bad).find('='))), std::string::npos)
            << printErrDesc();
    }
}

TEST_F(DirectPrinter, SerialPrinterIsAskedItsStatusAndGetsTheReceipt) {
    PtyPrinter line;
    usePrinter(line.devicePath());
    line.answerStatus(2, 0x12 | 0x04);
    EXPECT_FALSE(printTestReceipt());
    EXPECT_NE(printErrDesc().find("cover is open"), std::string::npos) << printErrDesc();
    EXPECT_TRUE(line.waitForBytes(0).empty());

    line.answerStatus(2, 0x12);
    ASSERT_TRUE(printTestReceipt()) << printErrDesc();
    const std::string bytes = line.waitForReceipts(2);
    // Two copies, each a job of its own ending in a cut.
    const auto second = bytes.find(std::string(kCut) + "\x1B\x40");
    ASSERT_NE(second, std::string::npos);
    const EscPosJob first = decodeEscPos(bytes.substr(0, second + kCut.size()));
    EXPECT_TRUE(first.cutAtEnd);
    EXPECT_EQ(first.image.width, 576);
    EXPECT_GT(first.image.ink(), 5000u);
}

TEST_F(DirectPrinter, PrinterThatIsNotListeningFailsTheReceipt) {
    // A port nobody listens on: take one from a listener that is gone.
    std::string closed;
    {
        JobListener gone;
        closed = gone.uri();
    }
    usePrinter(closed);
    EXPECT_FALSE(printTestReceipt());
    EXPECT_NE(printErrDesc().find("cannot connect"), std::string::npos);
    for (const char* bad : {"socket://", "socket://host:99999", "socket://[::1"}) {
        usePrinter(bad);
        EXPECT_FALSE(printTestReceipt()) << bad;
    }
}

}  // namespace
}  // namespace zan_pos::test

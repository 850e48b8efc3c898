// A thermal printer driven directly over a socket: the receipt arrives as
// ESC/POS raster data that decodes to the same picture as the PDF of the
// same receipt rendered at the printer's resolution.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "frame/automation_error.h"
#include "frame/registry.h"
#include "printing/printing_support.h"
#include "support/test_environment.h"

namespace zan_pos::test {
namespace {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<bool> black;
    bool at(int x, int y) const { return black[static_cast<std::size_t>(y) * width + x]; }
    std::size_t ink() const { return static_cast<std::size_t>(std::count(black.begin(), black.end(), true)); }
};

struct EscPosJob {
    Bitmap image;
    bool initialised = false;
    bool cutAtEnd = false;
};

// Reads ESC @, any number of GS v 0 raster bands of one width, and the final
// GS V cut. Anything else fails the test.
EscPosJob decodeEscPos(const std::string& job) {
    EscPosJob out;
    std::size_t pos = 0;
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(job.at(at)); };
    if (job.compare(0, 2, "\x1B\x40") == 0) {
        out.initialised = true;
        pos = 2;
    }
    while (pos < job.size()) {
        if (job.compare(pos, 3, "\x1D\x76\x30") == 0) {
            EXPECT_EQ(byte(pos + 3), 0) << "density mode";
            const int bytesPerRow = byte(pos + 4) | byte(pos + 5) << 8;
            const int rows = byte(pos + 6) | byte(pos + 7) << 8;
            pos += 8;
            if (out.image.width == 0) out.image.width = bytesPerRow * 8;
            EXPECT_EQ(out.image.width, bytesPerRow * 8) << "bands of different widths";
            for (int r = 0; r < rows; ++r)
                for (int x = 0; x < bytesPerRow * 8; ++x)
                    out.image.black.push_back((byte(pos + r * bytesPerRow + x / 8) >> (7 - x % 8)) & 1);
            out.image.height += rows;
            pos += static_cast<std::size_t>(rows) * bytesPerRow;
        } else if (job.compare(pos, 2, "\x1D\x56") == 0) {
            out.cutAtEnd = pos + 4 == job.size();
            return out;
        } else {
            ADD_FAILURE() << "unexpected byte " << int(byte(pos)) << " at " << pos;
            return out;
        }
    }
    return out;
}

// A binary greyscale PGM (what pdftoppm -gray writes), dark pixels black.
Bitmap readPgm(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Bitmap b;
    in >> magic >> b.width >> b.height >> maxValue;
    in.get();
    std::string pixels((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(pixels.size(), static_cast<std::size_t>(b.width) * b.height);
    for (unsigned char p : pixels) b.black.push_back(p < maxValue / 2);
    return b;
}

// Inked dots of `a` with no inked dot of `b` at the same place or next to it.
std::size_t unmatchedInk(const Bitmap& a, const Bitmap& b) {
    std::size_t stray = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!a.at(x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < b.width && ny < b.height && b.at(nx, ny);
                }
            stray += !near;
        }
    return stray;
}

class DirectPrinter : public ::testing::Test {
protected:
    TestEnvironment env;
    JobListener device;
    TempFolder folder;

    void usePrinter(const std::string& name) {
        env.drive.writeSettings("[PRINTER]\nName=" + name + "\nPaperWidth=72\nDpi=203\n");
    }
    bool printTestReceipt() {
        ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
        printer->invoke("IfInitPrinter");
        return printer->invoke("mtdTestPrinter").toBool();
    }
};

TEST_F(DirectPrinter, ReceiptArrivesAsRasterThatMatchesThePdf) {
    usePrinter(device.uri());
    ASSERT_TRUE(printTestReceipt());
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
        // 72 mm at 203 dots per inch: the 576 dots of an 80 mm printer's head.
        EXPECT_EQ(job.image.width, 576);

        const auto stem = folder.path() / ("page" + std::to_string(i));
        ASSERT_EQ(runTool({"pdftoppm", "-r", "203", "-gray", "-singlefile", pdfs[i].string(), stem.string()}).exitCode,
                  0);
        const Bitmap reference = readPgm(stem.string() + ".pgm");
        EXPECT_NEAR(reference.width, job.image.width, 1);
        EXPECT_NEAR(reference.height, job.image.height, 1);
        ASSERT_GT(reference.ink(), 5000u);

        // The two renderers may place an edge a dot apart, no more: every inked
        // dot of each picture has one within a dot of it in the other.
        const std::size_t strayOurs = unmatchedInk(job.image, reference);
        const std::size_t strayReference = unmatchedInk(reference, job.image);
        EXPECT_LT(static_cast<double>(strayOurs) / job.image.ink(), 0.02) << strayOurs;
        EXPECT_LT(static_cast<double>(strayReference) / reference.ink(), 0.02) << strayReference;
    }
}

TEST_F(DirectPrinter, DrawerKickIsTheFiveBytesAlone) {
    usePrinter(device.uri());
    ObjectPtr drawer = createObject("ZAN_POS.clsCashDrawer");
    drawer->invoke("mtdOpenCashDrawer", {Variant(""), Variant(false), Variant("27"), Variant("112"), Variant("0"),
                                         Variant("25"), Variant("250")});
    const auto jobs = device.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], std::string("\x1B\x70\x00\x19\xFA", 5));
}

// A device under /dev/ is written like a printer port; a file in /dev/shm
// stands in for /dev/usb/lp0 here.
TEST_F(DirectPrinter, DeviceFileGetsTheSameBytesAsTheSocket) {
    char pattern[] = "/dev/shm/zan_pos_lp_XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string deviceFile = pattern;
    const auto printNotice = [&](const std::string& to) {
        usePrinter(to);
        ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
        printer->invoke("IfInitPrinter");
        return printer->invoke("mtdPrint100022ErrReceipt", {Variant(std::int32_t{125}), "R", "U", "255", "C", "S"})
            .toBool();
    };
    ASSERT_TRUE(printNotice(device.uri()));
    const auto jobs = device.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_TRUE(printNotice(deviceFile));

    std::ifstream in(deviceFile, std::ios::binary);
    const std::string written(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(deviceFile);
    EXPECT_TRUE(written == jobs[0]) << "the device file got " << written.size() << " bytes, the socket "
                                    << jobs[0].size();
    const EscPosJob job = decodeEscPos(written);
    EXPECT_TRUE(job.cutAtEnd);
    EXPECT_EQ(job.image.width, 576);
    EXPECT_GT(job.image.ink(), 1000u);

    ObjectPtr drawer = createObject("ZAN_POS.clsCashDrawer");
    EXPECT_THROW(drawer->invoke("openTillDrawerUsb", {Variant(deviceFile), Variant("27,112,0,25,250")}), AutomationError);
}

TEST_F(DirectPrinter, PrinterThatIsNotListeningFailsTheReceipt) {
    // A port nobody listens on: take one from a listener that is gone.
    std::string closed;
    {
        JobListener gone;
        closed = gone.uri();
    }
    usePrinter(closed);
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
    printer->invoke("IfInitPrinter");
    EXPECT_FALSE(printer->invoke("mtdTestPrinter").toBool());
    EXPECT_NE(printer->getProperty("PrintErrDesc").toText().find("cannot connect"), std::string::npos);
    for (const char* bad : {"socket://", "socket://host:99999", "socket://[::1"}) {
        usePrinter(bad);
        EXPECT_FALSE(printer->invoke("mtdTestPrinter").toBool()) << bad;
    }
}

}  // namespace
}  // namespace zan_pos::test

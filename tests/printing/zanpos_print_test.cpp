// zanpos print and zanpos drawer: where the jobs go and what they hold.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "printing/printing_support.h"
#include "printing/receipt_examples.h"
#include "support/run_zanpos.h"
#include "support/temp_drive.h"

namespace zan_pos::test {
namespace {

using namespace examples;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The whole file is read as bytes; a file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ZanposPrint, TestReceiptAndReceiptFilesGoWhereToSaysAndTellWhere) {
    TempDrive drive;
    TempFolder out, sections;
    const auto test = runZanpos({"print", "test", "--to", out.path().string()});
    ASSERT_EQ(test.exitCode, 0) << test.err;
    auto files = out.files();
    ASSERT_EQ(files.size(), 2u);
    // The test print writes two PDFs, and stdout names them in the same order that files() sorts
    // them by name.
    EXPECT_EQ(test.out, "printed to file " + files[0].string() + "\nprinted to file " + files[1].string() + "\n");
    EXPECT_EQ(pdfLines(files[0]).at(0), "Testing");

    // The PDFs are removed so that the next files() sees only the receipt's output.
    for (const auto& f : files) std::filesystem::remove(f);
    const auto header = sections.path() / "header.json", payment = sections.path() / "payment.json";
    std::ofstream(header) << headerWith("CheckOctopus");
    std::ofstream(payment) << kPaymentDetail;
    // Sections left empty are given as empty files.
    const auto empty = sections.path() / "empty.json";
    std::ofstream(empty).flush();
    // The five sections go in order (header, receipt, charge, unit, payment); a CheckOctopus
    // header with only a payment section prints the single card-log PDF.
    const auto receipt = runZanpos({"print", "receipt", header.string(), empty.string(), empty.string(),
                                    empty.string(), payment.string(), "--to", out.path().string()});
    ASSERT_EQ(receipt.exitCode, 0) << receipt.err;
    files = out.files();
    ASSERT_EQ(files.size(), 1u);
    // pdftotext drops the blank rows, and the TAB-separated cells come back joined by single
    // spaces.
    EXPECT_EQ(pdfLines(files[0]), (std::vector<std::string>{"Sunrise Club", "Octopus Card Log", "旭日會所",
                                                            "八達通卡查詢", kRule, "Octopus 八達通 ： $55.00"}));
}

TEST(ZanposPrint, DrawerSendsTheUsualKickOrTheGivenCodes) {
    TempDrive drive;
    TempFolder out;
    const auto usual = runZanpos({"drawer", "--to", out.path().string()});
    ASSERT_EQ(usual.exitCode, 0) << usual.err;
    ASSERT_EQ(out.files().size(), 1u);
    EXPECT_EQ(usual.out, "sent to file " + out.files()[0].string() + "\n");
    // With no --codes the drawer writes this fixed five-byte job into a file named with
    // DRAWERKICK.
    EXPECT_EQ(readAll(out.files()[0]), std::string("\x1B\x70\x00\x19\xFA", 5));
    EXPECT_NE(out.files()[0].filename().string().find("DRAWERKICK"), std::string::npos);

    // Each comma-separated decimal code becomes one byte: 27 to 0x1B, 112 to 0x70, 1 to 0x01.
    const auto given = runZanpos({"drawer", "--to", out.path().string(), "--codes", "27,112,1"});
    ASSERT_EQ(given.exitCode, 0) << given.err;
    ASSERT_EQ(out.files().size(), 2u);
    // Names sort in the order the jobs were sent.
    EXPECT_EQ(readAll(out.files()[1]), std::string("\x1B\x70\x01", 3));
}

// Called by name, as the bridge and the command line call it: a /dev/ name
// that leads to an ordinary file raises error 1 and leaves the file alone.
TEST(ZanposPrint, DrawerNameUnderDevThatLeadsToAFileWritesNothing) {
    TempDrive drive;
    TempFolder folder;
    const auto victim = folder.path() / "x";
    std::ofstream(victim) << "keep me";
    // "/dev/.." followed by the file's absolute path climbs out of /dev to that file; the call
    // must fail with the name error and leave "keep me" intact.
    const auto r = runZanpos({"call", "ZAN_POS.clsCashDrawer", "openTillDrawerUsb", "/dev/.." + victim.string(), "72,65"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("USB Printer Name specified [/dev/.."), std::string::npos) << r.err;
    EXPECT_EQ(readAll(victim), "keep me");
}

TEST(ZanposPrint, FailuresSayWhyAndExitNonZero) {
    TempDrive drive;
    TempFolder folder;
    const std::string noScheduler = "CUPS_SERVER=" + (folder.path() / "absent.sock").string();
    // CUPS_SERVER points at a socket that does not exist and ZAN_POS_PRINTER is empty, so no
    // destination can be found.
    const auto noPrinter = runZanpos({"print", "test"}, {noScheduler, "ZAN_POS_PRINTER="});
    EXPECT_EQ(noPrinter.exitCode, 1);
    EXPECT_NE(noPrinter.err.find("No printer"), std::string::npos) << noPrinter.err;

    // The run fails with error 1 and names the socket destination it was given.
    const auto drawer = runZanpos({"drawer", "--to", "socket://127.0.0.1:1", "--codes", "300"});
    EXPECT_EQ(drawer.exitCode, 1);
    EXPECT_NE(drawer.err.find("error 1: USB Printer Name specified [socket://127.0.0.1:1]"), std::string::npos)
        << drawer.err;

    // No section files gives exit code 2, while a missing section file gives 1; in neither case
    // does anything reach the --to folder.
    EXPECT_EQ(runZanpos({"print", "receipt"}).exitCode, 2);
    EXPECT_EQ(runZanpos({"print", "receipt", (folder.path() / "missing.json").string(), "--to",
                         folder.path().string()})
                  .exitCode,
              1);
    EXPECT_TRUE(folder.files().empty());
}

}  // namespace
}  // namespace zan_pos::test

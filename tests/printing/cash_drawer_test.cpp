// The drawer kick: which bytes reach which printer, and the errors.

#include <gtest/gtest.h>

#include "frame/automation_error.h"
#include "printing/receipt_fixture.h"

namespace zan_pos::test {
namespace {

// The same text is expected whether the printer is missing or a code falls outside a byte; only
// the printer name varies.
const std::string kNoPrinterText = "USB Printer Name specified [Till 9] when trying to open the till drawer wasn't valid";

class CashDrawer : public RecordedPrinting {
protected:
    // Each test gets a new drawer object created against the fixture's recorded spooler.
    ObjectPtr drawer = createObject("ZAN_POS.clsCashDrawer");
};

TEST_F(CashDrawer, CodesFromTheSettingsGoToTheDefaultPrinterAsOneJob) {
    // B1 to B5 = 27, 112, 0, 25, 250 reach the job as those five bytes in that order; Port
    // replaces the passed "COM9".
    env.drive.writeSettings("[CASH_DRAWER_SETTINGS]\nPort=USB001\nB1=27\nB2=112\nB3=0\nB4=25\nB5=250\n");
    // The arguments are held in a named vector so that invoke can write back into them and the
    // test can read them afterward.
    std::vector<Variant> args{Variant("COM9"), Variant(true), Variant("1"), Variant("1"),
                              Variant("1"),    Variant("1"),  Variant("1")};
    drawer->invoke("mtdOpenCashDrawer", args);
    // All five codes go out as a single raw job, not one job per byte.
    ASSERT_EQ(spooler->rawJobs.size(), 1u);
    EXPECT_EQ(spooler->rawJobs[0].printer, "Recorder");
    EXPECT_EQ(spooler->rawJobs[0].documentName, "DRAWERKICK");
    EXPECT_EQ(spooler->rawJobs[0].bytes, std::string("\x1B\x70\x00\x19\xFA", 5));
    // The caller sees the values read from the settings.
    EXPECT_EQ(args[0].toText(), "USB001");
    EXPECT_EQ(args[2].toText(), "27");
    EXPECT_EQ(args[6].toText(), "250");
}

// With no settings file and only the first two arguments, each of the five codes is taken as 0.
TEST_F(CashDrawer, WithoutTheSettingsAndWithoutBytesFiveZerosAreSent) {
    drawer->invoke("mtdOpenCashDrawer", {Variant(""), Variant(false)});
    ASSERT_EQ(spooler->rawJobs.size(), 1u);
    EXPECT_EQ(spooler->rawJobs[0].bytes, std::string(5, '\0'));
}

// The third byte argument (B3) is the bad one. Whole numbers outside 0..255 give overflow.
// Anything that is not a plain decimal whole number gives a type mismatch, including an empty
// text, "2.5", "1e1" and hexadecimal in either notation.
TEST_F(CashDrawer, ByteTextsThatAreNotBytesFailBeforeAnyJob) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"256", err::kOverflow}, {"-1", err::kOverflow}, {"70000", err::kOverflow},
        {"abc", err::kTypeMismatch}, {"2.5", err::kTypeMismatch}, {"", err::kTypeMismatch},
        {"0x1B", err::kTypeMismatch}, {"&H1B", err::kTypeMismatch}, {"1e1", err::kTypeMismatch}};
    for (const auto& [text, number] : cases) {
        try {
            drawer->invoke("mtdOpenCashDrawer",
                           {Variant(""), Variant(false), Variant("27"), Variant("112"), Variant(text)});
            ADD_FAILURE() << text << " was accepted";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), number) << text;
        }
    }
    // Validation runs before anything is sent, so no case leaves a partial job.
    EXPECT_TRUE(spooler->rawJobs.empty());
}

// Unlike the byte arguments, each comma piece is read from its leading number and rounded half to
// even. "2.5"→2, "3.5"→4, " 7abc"→7, an empty piece→0, "1e1"→10, "0.5"→0.
TEST_F(CashDrawer, CodeListPiecesAreRoundedHalfToEven) {
    const std::pair<const char*, std::string> cases[] = {
        {"27,112,0", std::string("\x1B\x70\x00", 3)},
        {"2.5,3.5, 7abc,,1e1,0.5", std::string("\x02\x04\x07\x00\x0A\x00", 6)},
        {"255", "\xFF"},
        // Decimal only: a hexadecimal piece reads as its leading 0.
        {"0x1B,0x70,27", std::string("\x00\x00\x1B", 3)},
        {"", ""},
    };
    for (const auto& [codes, bytes] : cases) {
        drawer->invoke("openTillDrawerUsb", {Variant("Till 1"), Variant(codes)});
        ASSERT_FALSE(spooler->rawJobs.empty());
        EXPECT_EQ(spooler->rawJobs.back().bytes, bytes) << codes;
        EXPECT_EQ(spooler->rawJobs.back().printer, "Till 1");
    }
}

TEST_F(CashDrawer, UnknownPrinterOrACodeOutsideAByteRaisesErrorOneNamingThePrinter) {
    spooler->missingPrinters.insert("Till 9");
    // An empty code list does not avoid the check on the printer name.
    const std::pair<const char*, const char*> cases[] = {{"Till 9", "27,112"}, {"Till 9", ""}};
    for (const auto& [name, codes] : cases) {
        try {
            drawer->invoke("openTillDrawerUsb", {Variant(name), Variant(codes)});
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 1);
            EXPECT_EQ(e.description(), kNoPrinterText);
        }
    }
    spooler->missingPrinters.clear();
    // "27,255.5" fails because 255.5 rounds half to even to 256. These codes give error 1 with the
    // no-printer text, not the overflow error that mtdOpenCashDrawer raises.
    for (const char* codes : {"27,256", "-1", "27,255.5"}) {
        try {
            drawer->invoke("openTillDrawerUsb", {Variant("Till 9"), Variant(codes)});
            ADD_FAILURE() << codes << " was sent";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 1);
            EXPECT_EQ(e.description(), kNoPrinterText);
        }
    }
    EXPECT_TRUE(spooler->rawJobs.empty());
}

TEST_F(CashDrawer, NoDefaultPrinterIsErrorOne) {
    // With no default printer and no name in the settings, there is nowhere to send the kick, so
    // error 1 is raised before any job.
    spooler->defaultPrinter.clear();
    try {
        drawer->invoke("mtdOpenCashDrawer", {Variant(""), Variant(false)});
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 1);
        EXPECT_FALSE(e.description().empty());
    }
    EXPECT_TRUE(spooler->rawJobs.empty());
}

}  // namespace
}  // namespace zan_pos::test

/*
 * Tests the authorisation gate on the reader methods, the connection operations and the settings
 * queries. Each gated member is called by name while unauthorised and must return its refusal
 * value, show one access notice and neither reach the reader nor log. After `authorise()`, the
 * scripted reader returns queued result codes, and the tests check the calls made, the API log
 * lines, the device properties and the operator boxes. The settings tests write setting.ini
 * directly and read the plugged flag and version from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>

#include "frame/automation_error.h"
#include "frame/registry.h"
#include "reader/octopus_fixture.h"

namespace zan_pos {
namespace {

using platform::Icon;
using platform::Modality;

using Gate = test::OctopusTest;

// A refused member answers false, "False" or 0 depending on its return type.
TEST_F(Gate, EveryGatedMethodRefusesWithOneNoticeAndNoReaderCall) {
    struct Case {
        const char* member;
        std::vector<Variant> args;
        Variant refused;
    };
    const Variant no(false);
    const Case cases[] = {
        {"mtdGetTimeVer", {}, no},
        {"mtdEnquireRemaining", {}, no},
        {"mtdEnquireCardInfo", {}, no},
        {"mtdEnquireLastTenTxn", {}, no},
        {"mtdInitComm", {}, no},
        {"mtdPortClose", {}, no},
        {"mtdHouseKeeping", {}, no},
        {"mtdReset", {}, no},
        {"mtdDisplayAmount", {Variant(1250)}, no},
        {"mtdTestOctopus", {Variant(1), Variant(2), Variant(3), Variant(4)}, no},
        {"mtdIdleDisplay", {}, no},
        {"mtdClearDisplay", {}, no},
        {"mtdCardErrDisplay", {}, no},
        {"mtdPollTxn", {Variant(std::int16_t{1}), Variant(std::int16_t{30})}, no},
        {"mtdPollResidentOctopusTxn", {Variant(std::int16_t{1}), Variant(std::int16_t{30})}, no},
        {"mtdGetCardClassName", {Variant(std::int16_t{1})}, Variant("False")},
        {"mtdGetCardLang", {Variant(std::int16_t{0})}, Variant("False")},
        {"mtdGetAvalAutoPayAmount", {}, Variant(0)},
    };
    // The unauthorised fixture has no language set, so the English notice is expected.
    const platform::MessageBox denied{"Access Denied", "You are not authorised to use the Octopus Device!",
                                      platform::Buttons::OK, Icon::Exclamation, Modality::System, true};
    for (const auto& c : cases) {
        const std::size_t before = boxes().size();
        EXPECT_EQ(call(c.member, c.args), c.refused) << c.member;
        // Exactly one new box per refused call, so a member that shows the notice twice or not at
        // all fails here.
        ASSERT_EQ(boxes().size(), before + 1) << c.member;
        EXPECT_EQ(boxes().back(), denied) << c.member;
    }
    // No reader entry was reached and nothing was logged for any of the refused calls.
    EXPECT_TRUE(env.reader->calls().empty());
    EXPECT_EQ(env.drive.everyLogLine(), std::vector<std::string>{});
}

// Only the exact code "CHI" selects Chinese; lower-case "chi" and unknown codes fall back to
// English.
TEST_F(Gate, TheNoticeSpeaksChineseOnlyForCHI) {
    const platform::MessageBox english{"Access Denied", "You are not authorised to use the Octopus Device!",
                                       platform::Buttons::OK, Icon::Exclamation, Modality::System, true};
    const platform::MessageBox chinese{"權限不足", "你沒有權限使用八達通系統!", platform::Buttons::OK,
                                       Icon::Exclamation, Modality::System, true};
    for (const auto& [lang, box] : {std::pair{"CHI", chinese}, std::pair{"chi", english}, std::pair{"XYZ", english}}) {
        octopus->setLangCode(lang);
        EXPECT_FALSE(octopus->mtdInitComm());
        EXPECT_EQ(boxes().back(), box) << lang;
    }
    EXPECT_TRUE(env.reader->calls().empty());
}

// These members bypass the gate. Plugged is false because the fixture's settings have no
// OCTOPUS_FILE section.
TEST_F(Gate, WriteIdAndTheSettingsQueriesWorkUnauthorised) {
    EXPECT_EQ(call("mtdWriteID", {Variant(4711)}), Variant(true));
    EXPECT_EQ(call("mtdGetActiveXVersion"), Variant("2-11-0"));
    EXPECT_EQ(call("mtdIsOctopusPlugged"), Variant(false));
    EXPECT_TRUE(boxes().empty());
    ASSERT_EQ(env.reader->count("WriteID"), 1);
    EXPECT_EQ(env.reader->callsTo("WriteID")[0].args, (std::vector<std::int64_t>{4711}));
}

using Connection = test::OctopusTest;

// InitComm opens the port, sets the idle display (same arguments as `mtdIdleDisplay`) and reads
// the device. Only InitComm and TimeVer are logged, each as "time, entry, result".
TEST_F(Connection, InitCommLogsShowsTheIdleDisplayAndReadsTheDevice) {
    authorise();
    // Twelve values are queued; the loop below checks the first eleven by name.
    env.reader->deviceInfo = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112};
    EXPECT_EQ(call("mtdInitComm"), Variant(true));

    std::vector<std::string> entries;
    for (const auto& c : env.reader->calls()) entries.push_back(c.entry);
    EXPECT_EQ(entries, (std::vector<std::string>{"InitComm", "TxnAmt", "TimeVer"}));
    EXPECT_EQ(env.reader->calls()[0].args, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(env.reader->calls()[1].args, (std::vector<std::int64_t>{0, -30000, 0, 0}));
    EXPECT_EQ(apiLog(), (std::vector<std::string>{"17/10/2011 23:59:59\tInitComm\t0",
                                                   "17/10/2011 23:59:59\tTimeVer\t0"}));
    const char* fields[] = {"DeviceID", "OperID", "DevTime", "CompID", "KeyVer",     "EODVer",
                            "BLVer",    "FIRMVer", "CCHSVer", "LocID", "IntermBLVer"};
    // Property i must equal 101 + i, so the field order matches the order of `deviceInfo`.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(object->getProperty(fields[i]), Variant(101 + i)) << fields[i];
    EXPECT_TRUE(boxes().empty());
}

// A failed InitComm logs the code with its description and shows a box titled with the code and
// its name. It then stops before the display and the device read.
TEST_F(Connection, InitCommFailureLogsTheCodeAndAsksTheOperator) {
    authorise();
    env.reader->queue("InitComm", 100001);
    EXPECT_FALSE(octopus->mtdInitComm());
    EXPECT_EQ(apiLog(), (std::vector<std::string>{
                            "17/10/2011 23:59:59\tInitComm\t100001 Communication error. R/W not connected."}));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "100001: ERR_COM_ERR");
    EXPECT_EQ(boxes()[0].text, "MOP connection failure");
    EXPECT_EQ(boxes()[0].buttons, platform::Buttons::OK);
    EXPECT_EQ(env.reader->calls().size(), 1u);  // no display, no device read
}

// Each entry logs its result in its own form. Success logs "0"; PortClose and HouseKeeping write
// the code with its description; Reset and TimeVer write the description alone. HouseKeeping
// counts 100099 as success and repeats the code, since no description is shown for it.
TEST_F(Connection, EachOperationLogsItsOwnForm) {
    authorise();
    struct Case {
        const char* entry;
        bool (clsOctopus::*method)();
        std::int32_t result;
        bool expected;
        std::string logLine;
    };
    const Case cases[] = {
        {"PortClose", &clsOctopus::mtdPortClose, 0, true, "PortClose\t0"},
        {"PortClose", &clsOctopus::mtdPortClose, 100001, false,
         "PortClose\t100001 Communication error. R/W not connected."},
        {"Reset", &clsOctopus::mtdReset, 0, true, "Reset\t0"},
        {"Reset", &clsOctopus::mtdReset, 100005, false, "Reset\tInvalid response from R/W"},
        {"HouseKeeping", &clsOctopus::mtdHouseKeeping, 0, true, "HouseKeeping\t0"},
        {"HouseKeeping", &clsOctopus::mtdHouseKeeping, 100099, true, "HouseKeeping\t100099 100099"},
        {"HouseKeeping", &clsOctopus::mtdHouseKeeping, 100003, false, "HouseKeeping\t100003 Invalid parameters"},
        {"TimeVer", &clsOctopus::mtdGetTimeVer, 100001, false, "TimeVer\tCommunication error. R/W not connected."},
    };
    for (const auto& c : cases) {
        env.reader->queue(c.entry, c.result);
        const std::size_t lines = apiLog().size();
        // Calls the member through its pointer on the typed object, bypassing `invoke`.
        EXPECT_EQ(((*octopus).*c.method)(), c.expected) << c.entry << " " << c.result;
        ASSERT_EQ(apiLog().size(), lines + 1);
        EXPECT_EQ(apiLog().back(), "17/10/2011 23:59:59\t" + c.logLine);
    }
    // Only the firmware upgrade told the operator anything.
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], (platform::MessageBox{"Firmware Upgrade", "Firmware upgrade has been performed",
                                                platform::Buttons::OK, Icon::Information, Modality::System, true}));
}

// After a successful read stored 5s, a failed read with 9s queued must leave the stored 5s in
// place.
TEST_F(Connection, AFailedDeviceReadKeepsTheLastDeviceNumbers) {
    authorise();
    env.reader->deviceInfo.fill(5);
    ASSERT_TRUE(octopus->mtdGetTimeVer());
    env.reader->deviceInfo.fill(9);
    env.reader->queue("TimeVer", 100001);
    EXPECT_FALSE(octopus->mtdGetTimeVer());
    EXPECT_EQ(octopus->DeviceID(), Variant(5));
    EXPECT_EQ(octopus->IntermBLVer(), Variant(5));
}

// The reader is still called once; the failed log write then turns the result into false instead
// of an error.
TEST_F(Connection, AMissingLogFolderMakesTheOperationFailInsteadOfRaising) {
    authorise();
    std::filesystem::remove_all(env.drive.path("DOV/Log"));
    EXPECT_EQ(call("mtdReset"), Variant(false));
    EXPECT_EQ(env.reader->count("Reset"), 1);
}

// USEOCTOPUS counts only as an upper-case "Y" after trimming spaces and quotes, so "y" and "YES"
// are false. VERSION is trimmed the same way, and an empty or absent entry, or no file at all,
// gives "0".
TEST(ConnectionSettings, PluggedAndVersionQueriesReadTheSettings) {
    test::TestEnvironment env;
    auto octopus = std::make_shared<clsOctopus>();
    EXPECT_EQ(octopus->mtdGetActiveXVersionFromIni(), "0");  // no settings file
    struct Case {
        const char* settings;
        bool plugged;
        const char* version;
    };
    const Case cases[] = {
        {"[OCTOPUS_FILE]\nUSEOCTOPUS=  Y  \n[ACTIVEX]\nVERSION= 2-10-3 \n", true, "2-10-3"},
        {"[OCTOPUS_FILE]\nUSEOCTOPUS=y\n", false, "0"},
        {"[OCTOPUS_FILE]\nUSEOCTOPUS=YES\n[ACTIVEX]\nVERSION=\n", false, "0"},
        {"[OCTOPUS_FILE]\nUSEOCTOPUS=\" Y \"\n[ACTIVEX]\nVERSION=\" 2.11.0 \"\n", true, "2.11.0"},
        {"", false, "0"},
    };
    for (const auto& c : cases) {
        env.drive.writeSettings(c.settings);
        EXPECT_EQ(octopus->mtdIsOctopusPlugged(), c.plugged) << c.settings;
        EXPECT_EQ(octopus->mtdGetActiveXVersionFromIni(), c.version) << c.settings;
    }
}

// An unreadable settings file (here a folder in its place): the queries that
// do not trap raise; the ones that trap answer their failure value.
TEST(ConnectionSettings, AnUnreadableSettingsFileRaisesWhereNothingIsTrapped) {
    test::TestEnvironment env;
    // A folder of the same name replaces the settings file, so reading it fails.
    std::filesystem::remove(env.drive.path("DOV/ZAN_POS/setting.ini"));
    std::filesystem::create_directories(env.drive.path("DOV/ZAN_POS/setting.ini"));
    ObjectPtr octopus = createObject("ZAN_POS.clsOctopus");
    // Each of these lets the failure out as an AutomationError with a non-zero number.
    for (const char* member : {"mtdIsOctopusPlugged", "mtdGetActiveXVersionFromIni", "mtdCreateOctopusFolder"}) {
        try {
            octopus->invoke(member);
            ADD_FAILURE() << member << " did not raise";
        } catch (const AutomationError& e) {
            EXPECT_NE(e.number(), 0) << member;
        }
    }
    // This query catches the same failure and answers an empty string.
    EXPECT_EQ(octopus->invoke("mtdGetOctopusLastSuccessDeduct"), Variant(""));
}

}  // namespace
}  // namespace zan_pos

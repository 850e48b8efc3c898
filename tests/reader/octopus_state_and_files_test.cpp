/*
 * Covers clsOctopus outside polling: the property values a new instance starts with, the folders
 * mtdCreateOctopusFolder makes, how mtdGetOctopusLastSuccessDeduct finds the SD journal from
 * RWLLOG, and mtdErrDesc. Each test builds its own TestEnvironment or TempDrive, writes a settings
 * file into it where needed and reaches members by name through createObject, invoke, getProperty
 * and setProperty.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "frame/automation_error.h"
#include "central/mdl_central.h"
#include "frame/registry.h"
#include "support/test_environment.h"

namespace zan_pos {
namespace {

TEST(OctopusState, ANewInstanceStartsWithThePublishedValues) {
    test::TestEnvironment env;
    ObjectPtr octopus = createObject("ZAN_POS.clsOctopus");
    EXPECT_EQ(octopus->getProperty("LangCode"), Variant("ENG"));
    EXPECT_EQ(octopus->getProperty("CardNo"), Variant(""));
    EXPECT_EQ(octopus->getProperty("RemainingValue"), Variant(-999));
    EXPECT_EQ(octopus->getProperty("OriginalValue"), Variant(0));
    EXPECT_EQ(octopus->getProperty("TxnValue"), Variant(0));
    EXPECT_EQ(octopus->getProperty("JSONLastSuccessDeduct"), Variant(""));
    EXPECT_EQ(octopus->getProperty("CardAvalFund"), Variant(std::int16_t{0}));
    EXPECT_EQ(octopus->getProperty("DeviceID"), Variant(0));
    EXPECT_EQ(octopus->getProperty("CardManufactureID"), Variant(""));

    // The property name is matched regardless of case, while the value is stored as given.
    octopus->setProperty("langcode", "chi");
    EXPECT_EQ(octopus->getProperty("LangCode"), Variant("chi"));
    // Each instance has its own state.
    EXPECT_EQ(createObject("ZAN_POS.clsOctopus")->getProperty("LangCode"), Variant("ENG"));
}

TEST(OctopusFolders, CreatesTheEightDefaultFoldersWithoutSettings) {
    test::TempDrive drive;
    // With no settings file all eight folders are made under DOV on the drive.
    createObject("ZAN_POS.clsOctopus")->invoke("mtdCreateOctopusFolder");
    for (const char* f : {"DOV", "DOV/AR", "DOV/AR2", "DOV/Upload", "DOV/Download", "DOV/Img", "DOV/Log",
                          "DOV/ZAN_POS"})
        EXPECT_TRUE(std::filesystem::is_directory(drive.path(f))) << f;
}

TEST(OctopusFolders, FollowsTheSettingsAndRaisesOnAnEmptyOne) {
    test::TempDrive drive;
    drive.writeSettings(
        "[OCTOPUS_FILE]\nRWLROOT=C:\\POS\nRWLAR=C:\\POS\\AR\nRWLAR2=C:\\POS\\AR2\nRWLUPLOAD=C:\\POS\\Up\n"
        "RWLDOWNLOAD=C:\\POS\\Down\nRWLIMG=C:\\POS\\Img\n[ZAN_POS]\nRWLLOG=C:\\POS\\Log\n");
    ObjectPtr octopus = createObject("ZAN_POS.clsOctopus");
    try {
        // The configured folders are still created, while the call raises an AutomationError
        // naming RWLRAVIDE, which has no setting.
        octopus->invoke("mtdCreateOctopusFolder");
        FAIL() << "RWLRAVIDE is empty";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("RWLRAVIDE"), std::string::npos);
    }
    for (const char* f : {"POS", "POS/AR", "POS/AR2", "POS/Up", "POS/Down", "POS/Img", "POS/Log"})
        EXPECT_TRUE(std::filesystem::is_directory(drive.path(f))) << f;
}

// The log folder set Windows-style (in any case) or as a host folder, with
// or without a closing separator: the journal there is read back whole, the
// one the component writes itself as well as one put there by hand.
TEST(OctopusJournal, IsReadFromTheLogFolderInEveryForm) {
    test::TestEnvironment env;
    env.drive.makeWorkingFolders();
    const auto host = env.drive.path("srv/pos/log");
    std::filesystem::create_directories(host);
    const struct {
        std::string folder;
        std::filesystem::path onDisk;
        bool writtenByTheComponent;
    } cases[] = {
        {"C:\\DOV\\Log", env.drive.path("DOV/Log"), true},
        {"c:\\dov\\LOG\\", env.drive.path("DOV/Log"), false},
        {host.string(), host, false},
        {host.string() + "/", host, false},
    };
    ObjectPtr octopus = createObject("ZAN_POS.clsOctopus");
    int receipt = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Settings are rewritten per case, and the same instance reads the new RWLLOG at each
        // call.
        env.drive.writeSettings("[ZAN_POS]\nRWLLOG=" + c.folder + "\n");
        const std::string number = "R" + std::to_string(++receipt);
        const std::string record = "{payTime:'17/10/2011 23:59:59',strCardNo:'12345678',deduct:1250,receiptNo:'" +
                                   number +
                                   "',clubhouseID:'CH',octopusDeviceID:'7',octopusOldRemainingValue:'5000',"
                                   "octopusRemainingValue:'3750',octopusCardManufactureID:'M'}\r\n";
        if (c.writtenByTheComponent)
            mtdWriteSDLog(env.clock->now(), "12345678", 1250, number, "CH", 5000, 3750, "M", 7);
        else
            std::ofstream(c.onDisk / "SD.log", std::ios::binary) << record;
        // The whole journal comes back, closing CRLF included.
        EXPECT_EQ(octopus->invoke("mtdGetOctopusLastSuccessDeduct"), Variant(record));
    }
    // Nothing was created beside the host folder or in it.
    std::vector<std::string> names;
    // Only the host log folder and the one SD.log in it exist, so no form made an extra folder or
    // file.
    for (const auto& dir : {host.parent_path(), host})
        for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, (std::vector<std::string>{"log", "SD.log"}));
}

TEST(OctopusJournal, AMissingJournalIsCreatedEmpty) {
    test::TempDrive drive;
    drive.makeWorkingFolders();
    ObjectPtr octopus = createObject("ZAN_POS.clsOctopus");
    // No RWLLOG: the journal is looked for at the root of the drive.
    EXPECT_EQ(octopus->invoke("mtdGetOctopusLastSuccessDeduct"), Variant(""));
    // The journal is made with this name on the drive root when RWLLOG is absent.
    EXPECT_TRUE(drive.exists("SD.Log"));
    drive.writeSettings("[ZAN_POS]\nRWLLOG=C:\\DOV\\Log\n");
    EXPECT_EQ(octopus->invoke("mtdGetOctopusLastSuccessDeduct"), Variant(""));
    EXPECT_TRUE(drive.exists("DOV/Log/SD.Log"));
    // A folder that does not exist is a trapped failure.
    drive.writeSettings("[ZAN_POS]\nRWLLOG=C:\\Nowhere\\Log\n");
    EXPECT_EQ(octopus->invoke("mtdGetOctopusLastSuccessDeduct"), Variant(""));
}

TEST(OctopusErrDesc, DescribesCodes) {
    ObjectPtr octopus = createObject("ZAN_POS.clsOctopus");
    // An empty code gives an empty description, and an unknown code gives Unknown Error.
    EXPECT_EQ(octopus->invoke("mtdErrDesc", {Variant("")}), Variant(""));
    EXPECT_EQ(octopus->invoke("mtdErrDesc", {Variant("100048")}), Variant("Insufficient fund"));
    EXPECT_EQ(octopus->invoke("mtdErrDesc", {Variant("123")}), Variant("Unknown Error"));
}

}  // namespace
}  // namespace zan_pos

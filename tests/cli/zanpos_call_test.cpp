/*
 * Runs zanpos call through runZanpos and checks its standard output, standard error and exit code.
 * Results print one per line as text or as JSON lines, and automation errors show their number and
 * source. Secret arguments are masked. Side effects land on a temporary drive mapped as C through
 * ZAN_POS_DRIVE_C. Calls joined by "--" run on one object in one process, so state set by a call
 * is seen by the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/run_zanpos.h"
#include "support/temp_drive.h"

namespace zan_pos {
namespace {

using test::runZanpos;

std::string hostName() {
    // The buffer is zero-filled and one byte shorter is passed, so the name stays null-terminated
    // even if truncated. mtdGetMachineName must print the same name.
    char buf[256] = {};
    gethostname(buf, sizeof buf - 1);
    return buf;
}

TEST(ZanposCall, PrintsEachResultInTheDefaultTextForm) {
    test::TempDrive drive;
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // ProgIDs and members match in any letter case. A property write prints an empty line, and
    // RemainingValue reads -999 when no card has been read.
    const Case cases[] = {
        {{"call", "ZAN_POS.clsClub", "mtdGetMachineName"}, hostName() + "\n"},
        {{"call", "ZAN_POS.clsOctopus", "mtdErrDesc", "100048"}, "Insufficient fund\n"},
        {{"call", "ZAN_POS.clsOctopus", "mtdErrDesc", "4711"}, "Unknown Error\n"},
        {{"call", "zan_pos.clsoctopus", "langcode"}, "ENG\n"},
        // One object for the whole sequence: a property write is seen by the next read.
        {{"call", "ZAN_POS.clsOctopus", "LangCode", "CHI", "--", "LangCode", "--", "RemainingValue"},
         "\nCHI\n-999\n"},
    };
    for (const auto& c : cases) {
        const auto r = runZanpos(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(ZanposCall, JsonLinesShowResultAndArguments) {
    // Each call gives one JSON line holding its result and the arguments it was passed; the
    // property read has none.
    const auto r = runZanpos({"call", "--json", "ZAN_POS.clsOctopus", "mtdErrDesc", "100048", "--", "TxnValue"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"result\": \"Insufficient fund\", \"args\": [\"100048\"]}\n{\"result\": 0, \"args\": []}\n");
}

// Errors raised by a call give exit 1, with the message at the very start of standard error and
// the source after it. A call with no member is a usage error, exit 2.
TEST(ZanposCall, AutomationErrorsGoToStandardErrorWithExitCode1) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"call", "ZAN_POS.clsOctopus", "mtdNothing"}, "error 438: Object doesn't support this property or method"},
        {{"call", "ZAN_POS.clsNothing", "x"}, "error 429: ActiveX component can't create object"},
        {{"call", "ZAN_POS.clsOctopus", "mtdErrDesc"}, "error 449: Argument not optional"},
    };
    for (const auto& c : cases) {
        const auto r = runZanpos(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("(source: ZAN_POS)"), std::string::npos) << r.err;
    }
    EXPECT_EQ(runZanpos({"call", "ZAN_POS.clsOctopus"}).exitCode, 2);
}

TEST(ZanposCall, CreatesTheWorkingFoldersOnTheMappedDrive) {
    test::TempDrive drive;
    // mtdCreateOctopusFolder makes DOV and each listed subfolder under the mapped drive root.
    const auto r = runZanpos({"call", "ZAN_POS.clsOctopus", "mtdCreateOctopusFolder"},
                             {"ZAN_POS_DRIVE_C=" + drive.root().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* f : {"DOV", "DOV/AR", "DOV/AR2", "DOV/Upload", "DOV/Download", "DOV/Img", "DOV/Log",
                          "DOV/ZAN_POS"})
        EXPECT_TRUE(std::filesystem::is_directory(drive.path(f))) << f;
}

TEST(ZanposCall, FirstRunCreatesTheDriveFolderForTheOwnerOnly) {
    test::TempDrive scratch;
    // Neither the drive folder nor its two parents exist yet. All three are created, and each must
    // have owner-only permissions with nothing for group or others.
    const auto fresh = scratch.path("fresh/machine/C");  // none of it exists yet
    const auto r = runZanpos({"call", "ZAN_POS.clsOctopus", "mtdCreateOctopusFolder"},
                             {"ZAN_POS_DRIVE_C=" + fresh.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(fresh / "DOV/ZAN_POS"));
    // Masking with perms::all keeps the set-uid, set-gid and sticky bits out of the comparison.
    for (const auto& created : {fresh.parent_path().parent_path(), fresh.parent_path(), fresh})
        EXPECT_EQ(std::filesystem::status(created).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << created;
}

// Arguments that carry a pass phrase, a token or a password never show.
TEST(ZanposCall, JsonLinesMaskSecretArguments) {
    test::TempDrive drive;
    const std::string secret = "S3cr3t-phrase";
    // The first mtdAuthorise fails and shows its argument as "***". The second fails as a JSON
    // error 450 for its extra argument. The secret appears in neither stream.
    const auto r = runZanpos({"call", "--json", "ZAN_POS.clsOctopus", "mtdAuthorise", secret, "--", "mtdErrDesc",
                              "100048", "--", "mtdAuthorise", secret, "extra"},
                             {"ZAN_POS_DRIVE_C=" + drive.root().string()});
    EXPECT_EQ(r.exitCode, 1);  // the last call has one argument too many
    EXPECT_EQ(r.out,
              "{\"result\": false, \"args\": [\"***\"]}\n"
              "{\"result\": \"Insufficient fund\", \"args\": [\"100048\"]}\n"
              "{\"error\":{\"description\":\"Wrong number of arguments or invalid property assignment: "
              "mtdAuthorise\",\"number\":450,\"source\":\"ZAN_POS\"}}\n");
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
}

TEST(ZanposCall, ReadsBackTheDeductJournal) {
    test::TempDrive drive;
    drive.makeWorkingFolders();
    // RWLLOG names the log folder in Windows form on the mapped drive C.
    drive.writeSettings("[ZAN_POS]\r\nRWLLOG=C:\\DOV\\Log\r\n");
    drive.writeFile("DOV/Log/SD.log", "{payTime:'01/02/2026 10:00:00',strCardNo:'1'}\r\n");
    const auto r = runZanpos({"call", "ZAN_POS.clsOctopus", "mtdGetOctopusLastSuccessDeduct"},
                             {"ZAN_POS_DRIVE_C=" + drive.root().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The record comes back as stored, with its CRLF, followed by the newline that ends each
    // printed result.
    EXPECT_EQ(r.out, "{payTime:'01/02/2026 10:00:00',strCardNo:'1'}\r\n\n");
}

}  // namespace
}  // namespace zan_pos

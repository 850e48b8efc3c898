// The command line explains itself: each subcommand's --help, one line and
// exit 2 on wrong usage, the version with its commit, describe, near names,
// errors as JSON, and the warning of a failure a member traps.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/run_zanpos.h"
#include "support/temp_drive.h"

namespace zan_pos {
namespace {

using test::runZanpos;

// Counts newline characters, so text ending in one newline counts as one line and a message with
// no trailing newline counts as zero. The usage test relies on this to demand exactly one
// terminated line on standard error.
std::size_t lineCount(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

// For every subcommand in the table, the top-level help must list it as an entry. Its own --help
// must exit 0, contain "Usage: zanpos <command>" and mention every expected string, including
// defaults such as port 8765 and timeouts 120 and 60.
TEST(ZanposHelp, EachSubcommandListsItsOwnOptionsWithDefaults) {
    struct Case {
        std::string command;
        std::vector<std::string> shown;
    };
    // Each shown string is found as a plain substring of the help text, so order and layout are
    // free and a default counts as shown just by appearing somewhere.
    const Case cases[] = {
        {"call", {"--json", "PROGID MEMBER"}},
        {"describe", {"PROGID", "--json"}},
        {"check", {"--database", "--server", "--user", "--password-stdin"}},
        {"token", {"ACTION", "init", "passphrase", "encrypt", "access"}},
        {"serve",
         {"--port", "8765", "--token-file", "bridge.token", "--state-file", "bridge.state", "--allow-origin",
          "--dialog-timeout", "120", "--idle-timeout", "60", "--verbose"}},
        {"print", {"WHAT", "FILES", "--to"}},
        {"drawer", {"--to", "--codes"}},
        {"ftp", {"--passive", "--ascii", "--user", "anonymous", "SERVER", "ACTION"}},
        {"web", {"--user", "ACTION", "URL"}},
    };
    const auto top = runZanpos({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    for (const auto& c : cases) {
        // The two leading spaces and the trailing space anchor the name as an indented entry in
        // the command list, so the name inside another word would not satisfy the check.
        EXPECT_NE(top.out.find("  " + c.command + " "), std::string::npos) << c.command << " missing in:\n" << top.out;
        const auto r = runZanpos({c.command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << c.command << r.err;
        EXPECT_NE(r.out.find("Usage: zanpos " + c.command), std::string::npos) << r.out;
        for (const auto& s : c.shown) EXPECT_NE(r.out.find(s), std::string::npos) << c.command << ": " << s << "\n" << r.out;
    }
}

// Each bad invocation must exit 2, print nothing on standard output, and put on standard error a
// single newline-terminated line under 300 characters that contains the given fragment.
TEST(ZanposHelp, WrongUsageExitsTwoWithOneLineSayingWhat) {
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // The first case passes a 301-digit port, so the 300-character limit forbids echoing that
    // argument in full. The "cal" case expects a near-name suggestion even for a usage error.
    const Case cases[] = {
        {{"serve", "--port", "1" + std::string(300, '0')}, "is not a port number (0 to 65535)"},
        {{"serve", "--port", "65536"}, "'65536' is not a port number"},
        {{"serve", "--port", "-1"}, "--port"},
        {{"serve", "--nonsense"}, "--nonsense"},
        {{"serve", "--dialog-timeout", "soon"}, "--dialog-timeout"},
        {{"token"}, "ACTION is required"},
        {{"token", "burn"}, "burn"},
        {{"print", "fax"}, "fax"},
        {{"print", "receipt"}, "HEADER.json"},
        {{"ftp", "host", "mv", "x"}, "mv"},
        {{"web", "get"}, "URL is required"},
        {{"describe", "a", "b"}, "b"},
        {{"call", "ZAN_POS.clsOctopus"}, "PROGID and MEMBER are required"},
        {{"cal"}, "did you mean call?"},
        {{"--nonsense"}, "unknown option --nonsense"},
    };
    for (const auto& c : cases) {
        const auto r = runZanpos(c.args);
        // Only the first argument goes into the failure text, which is enough to tell the cases
        // apart.
        EXPECT_EQ(r.exitCode, 2) << c.args[0] << ": " << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_LT(r.err.size(), 300u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(ZanposHelp, VersionCarriesTheCommit) {
    const auto r = runZanpos({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // The whole output must match: the version, then either a 12-digit hex commit, optionally
    // marked -modified, or the word unknown, then exactly one newline.
    EXPECT_TRUE(std::regex_match(r.out, std::regex(R"(2-11-0 \(commit ([0-9a-f]{12}(-modified)?|unknown)\)\n)")))
        << r.out;
    // The component's own version query is unchanged.
    EXPECT_EQ(runZanpos({"call", "ZAN_POS.clsOctopus", "mtdGetActiveXVersion"}).out, "2-11-0\n");
}

// A command that fails before it reads its standard input (a usage error, a
// missing key file) closes the pipe the test is still writing: the test must
// see its answer, not die of the broken pipe.
TEST(ZanposRun, ACommandThatNeverReadsItsInputIsStillAnswered) {
    // 1 << 20 is 1,048,576 bytes.
    const std::string moreThanAPipeHolds(1 << 20, 'x');
    // --version exits without reading its input, so the runner's write of this input meets a
    // closed pipe. The test passes only if the runner still collects the exit code and output.
    const auto r = runZanpos({"--version"}, {}, moreThanAPipeHolds);
    EXPECT_EQ(r.exitCode, 0);
    // rfind at position 0 is a prefix test: it returns 0 only when the output begins with the
    // version and a space.
    EXPECT_EQ(r.out.rfind("2-11-0 ", 0), 0u) << r.out;
}

TEST(ZanposDescribe, ListsMembersParametersEventsAndEnumerations) {
    // The ProgID is given in lower case, yet the heading checked below carries the canonical
    // spelling. Each expected line, including the indented enum values, must occur verbatim.
    const auto ftp = runZanpos({"describe", "zan_pos.clsftp"});
    EXPECT_EQ(ftp.exitCode, 0) << ftp.err;
    for (const char* line : {"ZAN_POS.clsFTP (interface _clsFTP)\n",
                             "  Function OpenConnection(ByVal sServer As String, ByVal sUser As String, "
                             "ByVal sPassword As String) As Boolean\n",
                             "  Property Get LastErrorMessage() As String\n",
                             "  Property Let FTPDirectory(ByVal sDirectory As String)\n",
                             "  Event FileTransferProgress(ByRef lCurrentBytes As Long, ByRef lTotalBytes As Long)\n",
                             "  Enum eFTPTransferTypes\n    FTP_ASCII = 1\n    FTP_BINARY = 2\n"})
        EXPECT_NE(ftp.out.find(line), std::string::npos) << line << "\nnot in:\n" << ftp.out;

    // Optional parameters show their published defaults.
    const auto octopus = runZanpos({"describe", "ZAN_POS.clsOctopus"});
    // regex_search rather than regex_match: it is enough that one optional parameter somewhere
    // shows a non-blank default after an equals sign.
    EXPECT_TRUE(std::regex_search(octopus.out, std::regex(R"(Optional By(Ref|Val) \w+ As \w+ = \S+)"))) << octopus.out;

    // Every class without a ProgID; the same as the bridge's JSON with --json.
    const auto all = runZanpos({"describe"});
    for (const char* cls : {"clsOctopus", "clsReceiptPrinter", "clsJSON", "clsJSONStringBuilder", "clsCashDrawer",
                            "clsHabitra", "clsClub", "clsFTP"})
        EXPECT_NE(all.out.find("ZAN_POS." + std::string(cls) + " (interface"), std::string::npos) << cls;
    // With --json the output is one JSON document. classes[0] is the requested class, and the
    // indexes assume FileTransferProgress is its first event and eFTPTransferTypes its first enum.
    const auto json = nlohmann::json::parse(runZanpos({"describe", "--json", "ZAN_POS.clsFTP"}).out);
    const auto& cls = json["classes"][0];
    EXPECT_EQ(cls["progId"], "ZAN_POS.clsFTP");
    EXPECT_EQ(cls["events"][0]["params"][1]["name"], "lTotalBytes");
    EXPECT_EQ(cls["enums"][0]["values"]["FTP_BINARY"], 2);
}

// A misspelt ProgID or member ends with exit 1, not the exit 2 of usage errors, and suggests the
// closest known name. The last case shows the match ignores letter case and answers with the
// canonical spelling.
TEST(ZanposDescribe, AWrongNameGetsTheNearOne) {
    struct Case {
        std::vector<std::string> args;
        std::string hint;
    };
    const Case cases[] = {
        {{"describe", "ZAN_POS.clsOctopos"}, "did you mean ZAN_POS.clsOctopus?"},
        {{"call", "ZAN_POS.clsOctopos", "mtdErrDesc"}, "did you mean ZAN_POS.clsOctopus?"},
        {{"call", "ZAN_POS.clsOctopus", "mtdDeducTxn"}, "did you mean mtdDeductTxn?"},
        {{"call", "ZAN_POS.clsOctopus", "langcod"}, "did you mean LangCode?"},
    };
    for (const auto& c : cases) {
        const auto r = runZanpos(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
    }
    // Nothing near: no guess.
    EXPECT_EQ(runZanpos({"call", "ZAN_POS.clsOctopus", "xyzzy"}).err.find("did you mean"), std::string::npos);
}

TEST(ZanposCallJson, ErrorsComeAsJson) {
    // The first call succeeds and prints one JSON line. The misspelt second call then prints its
    // error as a second JSON line on standard output.
    const auto r = runZanpos({"call", "--json", "ZAN_POS.clsOctopus", "mtdErrDesc", "100048", "--", "mtdDeducTxn"});
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> lines;
    // Keeps only newline-terminated lines, so an unterminated trailing fragment would be dropped
    // and the count would differ from 2.
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const auto error = nlohmann::json::parse(lines[1])["error"];
    EXPECT_EQ(error["number"], 438);
    EXPECT_EQ(error["source"], "ZAN_POS");
    EXPECT_EQ(error["hint"], "did you mean mtdDeductTxn?");
}

// A reader library that is not there: the reader call answers False as
// before, and the reason (with the loader's own message) reaches standard
// error and the diagnostics log; the access token never does.
TEST(ZanposTrappedFailure, IsAWarningAndADiagnosticsLine) {
    test::TempDrive drive;
    drive.makeWorkingFolders();
    // The scratch drive is mapped as drive C, so token init and token access share their files
    // there.
    const std::vector<std::string> env{"ZAN_POS_DRIVE_C=" + drive.root().string()};
    ASSERT_EQ(runZanpos({"token", "init"}, env).exitCode, 0);
    const auto access = runZanpos({"token", "access"}, env);
    ASSERT_EQ(access.exitCode, 0) << access.err;
    // The access token is the first output line. It is later searched for in standard error and
    // the diagnostics log to prove it reached neither.
    const std::string token = access.out.substr(0, access.out.find('\n'));

    auto wrongReader = env;
    // Points the reader library at a path that does not exist, so mtdInitComm fails in the loader
    // while mtdAuthorise still succeeds. The run therefore prints True then False with exit code
    // 0.
    wrongReader.push_back("ZAN_POS_READER_LIB=/nonexistent/libdov.so");
    const auto r = runZanpos({"call", "ZAN_POS.clsOctopus", "mtdAuthorise", token, "--", "mtdInitComm"}, wrongReader);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "True\nFalse\n");
    const std::string reason =
        "clsOctopus.mtdInitComm failed: error 48: Error in loading DLL: /nonexistent/libdov.so: cannot open shared "
        "object file: No such file or directory";
    // The warning is prefixed with the command name and carries the member, error number and the
    // loader's own text, word for word as in the reason above.
    EXPECT_NE(r.err.find("zanpos call: warning: " + reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(token), std::string::npos);

    std::string diagnostics;
    // Keeps the last listed file whose name begins with zanpos-diagnostics-. The expected line is
    // tab-separated into member, error and message.
    for (const auto& name : drive.names("DOV/Log"))
        if (name.rfind("zanpos-diagnostics-", 0) == 0) diagnostics = drive.readFile("DOV/Log/" + name);
    EXPECT_NE(diagnostics.find("\tclsOctopus.mtdInitComm\terror 48\tError in loading DLL: /nonexistent/libdov.so: "
                               "cannot open shared object file"),
              std::string::npos)
        << diagnostics;
    EXPECT_EQ(diagnostics.find(token), std::string::npos);
}

}  // namespace
}  // namespace zan_pos

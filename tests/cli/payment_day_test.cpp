// Payments through zanpos on the simulated reader, and the journal when the
// process is killed in the middle of them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/zanpos_day.h"

// Declared so that startZanpos can copy the whole environment of the test process into the child
// before adding its own entries.
extern char** environ;

namespace zan_pos {
namespace {

using ::testing::HasSubstr;
using test::runZanpos;

// The scenario every PaymentDay test starts from: one card of value 5000 and a device ID.
// journalRecord hard-codes the same card number, manufacture ID and device ID.
constexpr const char* kCard =
    "[CARD]\nNumber=51234567\nDetails=0-0-1-1-2\nManufactureID=7E4D21A9\nValue=5000\n[DEVICE]\nDeviceID=1715004\n";

// The journal record of a payment from card 51234567, amount and values given.
std::regex journalRecord(const std::string& amount, const std::string& receipt, const std::string& oldValue,
                         const std::string& newValue) {
    // Matches exactly one CRLF-terminated record. The arguments are spliced in as regex text
    // without escaping, so callers may pass patterns such as "[0-9]+". payTime only needs a
    // two-digit day and month, a year from 2000 and a time of day.
    return std::regex("\\{payTime:'[0-3][0-9]/[01][0-9]/20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]',"
                      "strCardNo:'51234567',deduct:" + amount + ",receiptNo:'" + receipt +
                      "',clubhouseID:'CH1',octopusDeviceID:'1715004',octopusOldRemainingValue:'" + oldValue +
                      "',octopusRemainingValue:'" + newValue + "',octopusCardManufactureID:'7E4D21A9'\\}\r\n");
}

// Runs on ZanposDay's prepared drive_, env_ and token_, with kCard as the simulated reader's
// scenario.
class PaymentDay : public test::ZanposDay {
protected:
    std::string scenario() const override { return kCard; }
    void SetUp() override {
        // After the base set-up, appends a CRLF section to setting.ini that sets RWLLOG to the
        // Windows-style log path. journal() then finds SD.log under DOV/Log on the mapped drive.
        ZanposDay::SetUp();
        // Where the journal is read back from.
        std::ofstream(drive_.path("DOV/ZAN_POS/setting.ini"), std::ios::app) << "[ZAN_POS]\r\nRWLLOG=C:\\DOV\\Log\r\n";
    }

    // Authorise, open the reader, then the given calls.
    test::ProcessResult pay(const std::vector<std::string>& calls) {
        // Every pay() starts a new process that first authorises with the token and opens the
        // reader. On success its output begins with two True lines before the results of the given
        // calls.
        std::vector<std::string> args{"call", "ZAN_POS.clsOctopus", "mtdAuthorise", token_, "--", "mtdInitComm"};
        for (const auto& c : calls) {
            // A recognised member starts a new call after "--", and anything else is an argument
            // of the previous call. Members are told apart by the "mtd" prefix or three property
            // names, so another property would be taken as an argument.
            if (c.rfind("mtd", 0) == 0 || c == "RemainingValue" || c == "OriginalValue" || c == "ErrCode")
                args.push_back("--");
            args.push_back(c);
        }
        return runZanpos(args, env_);
    }
    std::string journal() const {
        // A missing journal reads as empty, so tests can compare against "" when nothing was paid.
        return drive_.exists("DOV/Log/SD.log") ? drive_.readFile("DOV/Log/SD.log") : std::string();
    }
    // Collects, from the API_ log lines, the text after "\t<category>\t", such as "51234567, 1250,
    // 3750" for a Deduct.
    std::vector<std::string> messages(const std::string& category) const {
        std::vector<std::string> out;
        const std::string tag = "\t" + category + "\t";
        for (const auto& line : drive_.logLines("API_"))
            if (const auto at = line.find(tag); at != std::string::npos) out.push_back(line.substr(at + tag.size()));
        return out;
    }
};

TEST_F(PaymentDay, ADeductOf1250OnACardOf5000Leaves3750AndOneRecord) {
    // 5000 − 1250 = 3750. The output lines are the two set-up Trues, the deduct's True,
    // RemainingValue 3750, OriginalValue 5000, then the last-deduct record.
    const auto r = pay({"mtdDeductTxn", "1250", "R0005678", "OP1", "CH1", "CH1-R0005678", "RemainingValue",
                        "OriginalValue", "mtdGetOctopusLastSuccessDeduct"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only a prefix is compared because the record's payTime varies; the whole record is matched
    // against the journal file below.
    EXPECT_THAT(r.out, ::testing::StartsWith("True\nTrue\nTrue\n3750\n5000\n{payTime:'"));
    EXPECT_EQ(messages("Deduct"), (std::vector<std::string>{"51234567, 1250, 3750"}));
    EXPECT_TRUE(std::regex_match(journal(), journalRecord("1250", "CH1-R0005678", "5000", "3750"))) << journal();

    // A second process must read 3750 again, so the card value persists between runs.
    const auto after = pay({"mtdEnquireRemaining", "RemainingValue"});
    EXPECT_EQ(after.out, "True\nTrue\nTrue\n3750\n");
}

TEST_F(PaymentDay, AnAddValueEndsWithItsNoticeAndBadInputChargesNothing) {
    // 5000 + 2000 = 7000 after the add-value.
    const auto r = pay({"mtdAddValueTxn", "2000", "3", "R0001234", "OP1", "CH1", "CH1-R0001234", "RemainingValue"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "True\nTrue\nTrue\n7000\n");
    EXPECT_THAT(r.err, HasSubstr("Transaction Complete"));
    const std::string record = journal();
    EXPECT_TRUE(std::regex_match(record, journalRecord("2000", "CH1-R0001234", "5000", "7000"))) << record;

    // A receipt number that does not convert, an add-value type wider than a
    // byte: false, and neither the card nor the journal changes.
    const auto bad = pay({"mtdDeductTxn", "1250", "R000ab78", "OP1", "CH1", "CH1-R000ab78", "ErrCode",
                          "mtdAddValueTxn", "10", "256", "R0005678", "OP1", "CH1", "X", "ErrCode",
                          "mtdEnquireRemaining", "RemainingValue"});
    ASSERT_EQ(bad.exitCode, 0) << bad.err;
    // Each failing call prints False and then an empty ErrCode line. The enquiry still shows 7000,
    // and the journal equals the record saved before.
    EXPECT_EQ(bad.out, "True\nTrue\nFalse\n\nFalse\n\nTrue\n7000\n");
    EXPECT_EQ(journal(), record);
}

TEST_F(PaymentDay, NoCardMeansNoPaymentAndTheOperatorIsAsked) {
    // With a ".hand" file holding 0 beside the scenario, the deduct answers False with ErrCode 0,
    // asks the operator on standard error and writes no journal.
    std::ofstream(drive_.path("card.ini").string() + ".hand") << "0";
    const auto r = pay({"mtdDeductTxn", "1250", "R0005678", "OP1", "CH1", "CH1-R0005678", "ErrCode"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "True\nTrue\nFalse\n0\n");
    EXPECT_THAT(r.err, HasSubstr("Present card again"));
    EXPECT_EQ(journal(), "");
}

// The receipt printer writes each document as a file into this folder.
class RecoveryDay : public PaymentDay {
protected:
    void SetUp() override {
        PaymentDay::SetUp();
        // The folder must exist before zanpos runs. ZAN_POS_PRINTER then sends each printed
        // document there, where printed() lists it.
        std::filesystem::create_directories(drive_.path("printer"));
        env_.push_back("ZAN_POS_PRINTER=" + drive_.path("printer").string());
    }
    std::vector<std::filesystem::path> printed() const {
        std::vector<std::filesystem::path> files;
        // Directory order is unspecified, so callers only count or index a single file.
        for (const auto& entry : std::filesystem::directory_iterator(drive_.path("printer")))
            files.push_back(entry.path());
        return files;
    }
    // The text of a printed PDF, as pdftotext reads it.
    static std::string textOf(const std::filesystem::path& pdf) {
        std::string text;
        // The path is single-quoted for the shell and pdftotext's errors are discarded. If popen
        // fails or the command produces nothing, the text is empty and the substring checks below
        // fail.
        if (FILE* p = ::popen(("pdftotext '" + pdf.string() + "' - 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            // Appends exactly n bytes per read, since the buffer is not null-terminated, until
            // fread returns 0.
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
            ::pclose(p);
        }
        return text;
    }
};

TEST_F(RecoveryDay, AnInterruptedDeductIsFinishedOnTheSameCardAndChargedOnce) {
    // The first poll finds card 1, the recovery card 2 (the wrong one), then card 1.
    drive_.writeFile("card.ini", std::string(kCard) +
                                     "[CARD.2]\nNumber=87654321\n[READER]\nPollCards=1,2,1\n[FAULTS]\nDeduct=100022\n");
    const auto r = pay({"mtdDeductTxn", "1250", "R0005678", "OP1", "CH1", "CH1-R0005678", "RemainingValue"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "True\nTrue\nTrue\n3750\n");
    EXPECT_THAT(r.err, HasSubstr("Retry please (Octopus no. 51234567)"));
    EXPECT_EQ(messages("Deduct"),
              (std::vector<std::string>{"100022 Incomplete transaction. Please retry.", "51234567, 1250, 3750"}));
    EXPECT_TRUE(std::regex_match(journal(), journalRecord("1250", "CH1-R0005678", "5000", "3750"))) << journal();
    // No notice is printed when the right card comes back inside the quiet window.
    EXPECT_TRUE(printed().empty()) << "the right card came inside the quiet window";
    // A fresh enquiry showing 3750 rather than 2500 proves the card was charged only once.
    EXPECT_EQ(pay({"mtdEnquireRemaining", "RemainingValue"}).out, "True\nTrue\nTrue\n3750\n") << "charged once";
}

TEST_F(RecoveryDay, WithoutTheCardTheNoticeIsPrintedOnceAndTheOperatorCancels) {
    // After card 1 the polls find no card (0), so the recovery cannot finish.
    drive_.writeFile("card.ini", std::string(kCard) + "[READER]\nPollCards=1,0\n[FAULTS]\nDeduct=100022\n");
    // The operator at a desktop: Retry at each of the first five questions
    // past the quiet window, so that the wait goes on for six passes that
    // may each print the notice, then Cancel.
    const auto operatorFolder = drive_.path("operator");
    // A zenity script placed first on PATH. It exits 0 for any call without --question, and
    // records each question as a line. It succeeds while the file holds at most five lines and
    // fails from the sixth on.
    drive_.writeFile("operator/zenity",
                     "#!/bin/sh\n"
                     "case \"$*\" in *--question*) ;; *) exit 0 ;; esac\n"
                     "echo \"$*\" >> '" + (operatorFolder / "questions").string() + "'\n"
                     "[ \"$(wc -l < '" + (operatorFolder / "questions").string() + "')\" -le 5 ]\n");
    // owner_all gives the owner read, write and execute, enough to run the script.
    std::filesystem::permissions(operatorFolder / "zenity", std::filesystem::perms::owner_all);
    env_.push_back("ZAN_POS_DIALOGS=desktop");
    env_.push_back("PATH=" + operatorFolder.string() + ":" + std::getenv("PATH"));
    const auto r = pay({"mtdDeductTxn", "1250", "R0005678", "OP1", "CH1", "CH1-R0005678", "ErrCode"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "True\nTrue\nFalse\n100022\n");
    std::istringstream questions(drive_.readFile("operator/questions"));
    int asked = 0;
    for (std::string question; std::getline(questions, question); ++asked)
        EXPECT_THAT(question, HasSubstr("Present card again")) << "question " << asked;
    // Five Retry answers plus the final Cancel make six questions.
    EXPECT_EQ(asked, 6) << "five passes answered Retry, the sixth Cancel";
    const auto notices = printed();
    // Exactly one notice file, however many passes could have printed it.
    ASSERT_EQ(notices.size(), 1u);
    const std::string notice = textOf(notices[0]);
    for (const char* line : {"IMPORTANT", "51234567", "1A2B3C", "OP1", "CH1-R0005678", "$125.00"})
        EXPECT_THAT(notice, HasSubstr(line));
    // The last Deduct message also names the operator who pressed Cancel.
    EXPECT_EQ(messages("Deduct").back(), "100022 Incomplete transaction. Please retry. (OP1 pressed Cancel)");
    EXPECT_EQ(journal(), "");
    // A .hand file holding 1 lets the enquiry read the card again and confirm its value is still
    // 5000.
    std::ofstream(drive_.path("card.ini").string() + ".hand") << "1";
    EXPECT_EQ(pay({"mtdEnquireRemaining", "RemainingValue"}).out, "True\nTrue\nTrue\n5000\n");
}

// Runs zanpos with `args` in a child process whose output is thrown away.
pid_t startZanpos(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    // argv[0] is the path held in ZAN_POS_ZANPOS; execve does not search PATH, so this path is
    // used as given.
    std::vector<std::string> argStore{std::getenv("ZAN_POS_ZANPOS")};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    // The char* vectors point into argStore and envStore, which must outlive the execve. Both are
    // null-terminated as execve requires.
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    for (auto& e : envStore) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    // In the child, standard output and error go to /dev/null, so nothing is collected. If execve
    // fails, _exit(127) leaves without flushing or atexit handlers.
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// After each kill, SD.log must match exactly one whole record, the old or the new, never a partial
// or mixed one.
TEST_F(PaymentDay, AKilledProcessLeavesTheJournalWholeOldOrNew) {
    // A first payment puts a record in the journal, so the change detection below has something to
    // compare against.
    const auto first = pay({"mtdDeductTxn", "1", "R0000000", "OP1", "CH1", "CH1-R0000000"});
    ASSERT_EQ(first.out, "True\nTrue\nTrue\n") << first.err;
    // Receipt and values are patterns, so any of the 400 payments matches.
    const std::regex anyRecord = journalRecord("1", "CH1-R[0-9]{7}", "[0-9]+", "[0-9]+");

    // Many payments in one process, killed at a random moment.
    std::vector<std::string> args{"call", "ZAN_POS.clsOctopus", "mtdAuthorise", token_, "--", "mtdInitComm"};
    // 400 deducts of 1 each, with receipts R0000001 to R0000400 from "R%07d".
    for (int i = 1; i <= 400; ++i) {
        char receipt[16];
        std::snprintf(receipt, sizeof receipt, "R%07d", i);
        const std::string r = receipt;
        args.insert(args.end(), {"--", "mtdDeductTxn", "1", r, "OP1", "CH1", "CH1-" + r});
    }
    // The seed is printed with every failure so that a failing run can be repeated.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 100);  // milliseconds into the payments
    std::string previous = journal();
    int killedAmidPayments = 0;
    for (int kill = 0; kill < 15; ++kill) {
        const pid_t pid = startZanpos(args, env_);
        ASSERT_GT(pid, 0);
        // The payments have begun when the journal changes (start-up takes
        // its own time, longer under a sanitizer).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string started = previous;
        // Polls every 0.5 ms until the journal differs, which marks the first payment written. The
        // 60-second deadline bounds a slow start-up.
        while (started == previous && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            started = journal();
        }
        // The kill then comes 0 to 100 ms later.
        const int after = moment(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A normal exit means every payment finished before the kill, and the run would prove
        // nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the payments ended before the kill";

        const std::string record = journal();
        EXPECT_TRUE(std::regex_match(record, anyRecord))
            << "seed " << seed << ", killed " << after << " ms into the payments: \"" << record << "\"";
        // Counts kills after which the journal had moved past the first change seen, meaning
        // payments were still being written.
        if (record != started) ++killedAmidPayments;
        previous = record;
    }
    // At least one of the 15 kills must land while payments are running.
    EXPECT_GT(killedAmidPayments, 0) << "seed " << seed << ": the kills must fall among the payments";
}

}  // namespace
}  // namespace zan_pos

// The component, the real reader binding and the simulated reader together,
// driven through zanpos as a front end would.

#include <gtest/gtest.h>

#include "cli/zanpos_day.h"

namespace zan_pos {
namespace {

using test::runZanpos;

class SimulatedReaderDay : public test::ZanposDay {
protected:
    // A card with one history entry and Present=Y, so the card is on the reader from the start.
    std::string scenario() const override {
        return "[CARD]\nNumber=51234567\nDetails=0-0-1-1-2\nManufactureID=7E4D21A9\nValue=5000\n"
               "History=17,-250,20260302083015,1715004,1001\nPresent=Y\n[DEVICE]\nDeviceID=1715004\n";
    }
};

TEST_F(SimulatedReaderDay, AuthoriseOpenAndEnquireReadsTheScenarioCard) {
    // One process runs authorise, open, DeviceID, enquiry, RemainingValue, CardNo and close,
    // printing one line each. The token itself must never be echoed.
    const auto r = runZanpos({"call", "ZAN_POS.clsOctopus", "mtdAuthorise", token_, "--", "mtdInitComm", "--",
                              "DeviceID", "--", "mtdEnquireRemaining", "--", "RemainingValue", "--", "CardNo",
                              "--", "mtdPortClose"},
                             env_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "True\nTrue\n1715004\nTrue\n5000\n51234567\nTrue\n");
    EXPECT_EQ(r.out.find(token_), std::string::npos);

    // Each line: time, tab, category, tab, message.
    std::vector<std::string> categories;
    // Splits each API_ log line at its first two tabs into category and message, giving entries
    // such as "Poll=51234567, 5000".
    for (const auto& line : drive_.logLines("API_")) {
        const auto first = line.find('\t'), second = line.find('\t', first + 1);
        ASSERT_NE(second, std::string::npos) << line;
        categories.push_back(line.substr(first + 1, second - first - 1) + "=" + line.substr(second + 1));
    }
    EXPECT_EQ(categories, (std::vector<std::string>{"InitComm=0", "TimeVer=0", "Poll=51234567, 5000", "PortClose=0"}));
    // The token authorises nothing when one character changes.
    std::string tampered = token_;
    // Sets the middle character to A, or to B when it already is A, so the token always differs
    // from the issued one.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    const auto refused = runZanpos({"call", "ZAN_POS.clsOctopus", "mtdAuthorise", tampered, "--", "mtdInitComm"}, env_);
    // Authorise is refused, so the open that follows fails too.
    EXPECT_EQ(refused.out, "False\nFalse\n");
    EXPECT_NE(refused.err.find("Access Denied"), std::string::npos);
}

TEST_F(SimulatedReaderDay, PollClampsItsArgumentsAndWritesThemBack) {
    // The poll is passed 5 and 45, and its JSON args come back as 0 and 30: the arguments are
    // clamped and written back to the caller.
    const auto r = runZanpos({"call", "--json", "ZAN_POS.clsOctopus", "mtdAuthorise", token_, "--", "mtdInitComm",
                              "--", "mtdPollTxn", "5", "45"},
                             env_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the last JSON line, the poll's, is checked.
    const auto last = r.out.substr(r.out.rfind('{'));
    EXPECT_EQ(last, "{\"result\": true, \"args\": [0, 30]}\n");
}

TEST_F(SimulatedReaderDay, NoCardTimesOutThroughTheForceRetryWindow) {
    // Replaces the scenario with one where no card is present.
    drive_.writeFile("card.ini", "[CARD]\nPresent=N\n");
    const auto r = runZanpos({"call", "ZAN_POS.clsOctopus", "mtdAuthorise", token_, "--", "mtdInitComm", "--",
                              "mtdPollTxn", "0", "1", "6", "--", "ErrCode"},
                             env_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "True\nTrue\nFalse\n100032\n");
    // Two boxes (at 2 and 4 seconds); the third failure ends the window.
    std::size_t boxes = 0;
    // Counts every occurrence of "Please Try Again" by resuming the search one character past each
    // hit.
    for (std::size_t at = r.err.find("Please Try Again"); at != std::string::npos;
         at = r.err.find("Please Try Again", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 2u);
}

}  // namespace
}  // namespace zan_pos

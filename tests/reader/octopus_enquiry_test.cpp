/*
 * Tests the card enquiries and the card-code lookups on an authorised terminal. Each enquiry
 * clears the display, polls the reader with its own mode and timeout, parses the card data the
 * poll returns, and then shows its result on the reader. `readerCalls` turns the recorded calls
 * into short strings so a whole sequence compares in one assertion. `mtdPollTxn` feeds the
 * auto-pay amount query.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/octopus_fixture.h"

namespace zan_pos {
namespace {

class Enquiry : public test::OctopusTest {
protected:
    // `authorise()` also clears the reader calls, so each test sees only its own.
    void SetUp() override { authorise(); }

    // The reader calls as "Entry(args)" for compact comparison.
    std::vector<std::string> readerCalls() const {
        // For example, entry "Poll" with arguments {0, 30} becomes "Poll(0,30)".
        std::vector<std::string> out;
        for (const auto& c : env.reader->calls()) {
            std::string s = c.entry + "(";
            for (std::size_t i = 0; i < c.args.size(); ++i) s += (i ? "," : "") + std::to_string(c.args[i]);
            out.push_back(s + ")");
        }
        return out;
    }
    // Titles of all boxes shown so far, in order.
    std::vector<std::string> boxTitles() const {
        std::vector<std::string> out;
        for (const auto& b : boxes()) out.push_back(b.title);
        return out;
    }
};

// Remaining polls with (0, 30), card info with (1, 30) and last-ten with (2, 10). Remaining and
// last-ten show the poll result 2500 on the reader with a Polling notice; card info shows neither.
TEST_F(Enquiry, EachEnquiryClearsPollsAndShowsItsResult) {
    struct Case {
        const char* member;
        std::string pollData;
        std::vector<std::string> calls;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"mtdEnquireRemaining", "12345678,10-20-1-0-3",
         {"TxnAmt(-30000,-30000,0,0)", "Poll(0,30)", "TxnAmt(-30000,2500,2,0)"}, {"Polling..."}},
        {"mtdEnquireCardInfo", "12345678,10-20-1-0-3,MF01",
         {"TxnAmt(-30000,-30000,0,0)", "Poll(1,30)", "TxnAmt(-30000,-30000,2,0)"}, {}},
        {"mtdEnquireLastTenTxn", "12345678,10-20-1-0-3,MF01,1,2,3,4,5",
         {"TxnAmt(-30000,-30000,0,0)", "Poll(2,10)", "TxnAmt(-30000,2500,2,0)"}, {"Polling..."}},
    };
    for (const auto& c : cases) {
        env.reader->clearCalls();
        const std::size_t before = boxes().size();
        // The poll answers 2500 with the case's card data.
        env.reader->queue("Poll", 2500, c.pollData);
        EXPECT_EQ(call(c.member), Variant(true)) << c.member;
        EXPECT_EQ(readerCalls(), c.calls) << c.member;
        const std::vector<std::string> titles = boxTitles();
        // Compares only the titles added during this case.
        EXPECT_EQ(std::vector<std::string>(titles.begin() + static_cast<long>(before), titles.end()), c.titles)
            << c.member;
    }
    // Built from the last-ten poll data. The five fields after the manufacturer field, "1" to "5",
    // become SPID, TxnAmt, TxnTime, MachID and ServInfo, in the exact spacing shown.
    EXPECT_EQ(octopus->TxnHist(), "{\"TxnHist\":[{\"SPID\":\"1\",\"TxnAmt\":\"2\", \"TxnTime\":\"3\", "
                                  "\"MachID\":\"4\", \"ServInfo\":\"5\"}]}");
}

// A poll that finds no card, cancelled by the operator, returns false and makes no TxnAmt call
// after the Poll.
TEST_F(Enquiry, AFailedPollShowsNothingOnTheReader) {
    env.reader->queue("Poll", 100032);
    env.dialogs->queue(platform::answer::kOK);      // the Polling... notice
    env.dialogs->queue(platform::answer::kCancel);  // "Present card again"
    EXPECT_FALSE(octopus->mtdEnquireRemaining());
    EXPECT_EQ(readerCalls(), (std::vector<std::string>{"TxnAmt(-30000,-30000,0,0)", "Poll(0,30)"}));

    // A blocked card still answers the card-information enquiry.
    env.reader->clearCalls();
    // Result 100019 still carries data, and card info accepts it and takes CardNo from the first
    // field.
    env.reader->queue("Poll", 100019, "9,1-2-3-4-5,MF");
    EXPECT_TRUE(octopus->mtdEnquireCardInfo());
    EXPECT_EQ(octopus->CardNo(), "9");
}

// Class codes 1 to 4 and 9 to 12 have names; 5, 0, -1 and 13 give an empty string. Language codes
// 0 and 1 have names, and others give an empty string.
TEST_F(Enquiry, CardCodesTurnIntoWords) {
    const std::pair<std::int16_t, const char*> classes[] = {
        {1, "Adult"},          {2, "Student"}, {3, "Child"}, {4, "Elder"}, {9, "Personalized Adult"},
        {10, "Personalized Student"}, {11, "Personalized Child"}, {12, "Personalized Elder"}, {5, ""},
        {0, ""},               {-1, ""},       {13, ""}};
    for (const auto& [code, name] : classes)
        EXPECT_EQ(call("mtdGetCardClassName", {Variant(code)}), Variant(name)) << code;
    const std::pair<std::int16_t, const char*> languages[] = {{0, "Chinese"}, {1, "English"}, {2, ""}, {-1, ""}};
    for (const auto& [code, name] : languages)
        EXPECT_EQ(call("mtdGetCardLang", {Variant(code)}), Variant(name)) << code;
}

// The last dash field of the poll data counts units at 50 each: "3" gives 150 and "655" gives
// 32750. "656" would give 32800, above the 16-bit maximum 32767, so the amount is 0.
TEST_F(Enquiry, TheAutoPayAmountIsFiftyPerUnitWithinSixteenBits) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"3", 150}, {"0", 0}, {"655", 32750}, {"656", 0}, {"700", 0}};
    for (const auto& [units, amount] : cases) {
        std::int16_t sub = 0, timeout = 30;
        env.reader->queue("Poll", 100, std::string("1,1-2-3-4-") + units);
        ASSERT_TRUE(octopus->mtdPollTxn(sub, timeout, 0, 0));
        EXPECT_EQ(call("mtdGetAvalAutoPayAmount"), Variant(amount)) << units;
    }
}

}  // namespace
}  // namespace zan_pos

/*
 * Checks how decodePollData turns a reader's comma-separated poll text into CardFields and how
 * pollDataText bounds the raw buffer. Sub-command 0 takes exactly two fields, sub-command 1
 * exactly three, sub-command 2 three plus history fields; any other count or sub-command is
 * Ignored and touches nothing. Fields are filled in order, so a bad number stops decoding with
 * Failed, keeps what came before it and empties the history. History fields come in records of
 * five, turned into an escaped JSON text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/poll_data.h"

namespace zan_pos {
namespace {

// "3+N" fields: the three head fields, then N record fields f1, f2, ...
std::string withRecordFields(int n) {
    std::string data = "87654321,1-2-3-4-5,MF01";
    for (int i = 1; i <= n; ++i) data += ",f" + std::to_string(i);
    return data;
}

TEST(PollData, DecodesTheCardDetailsOfEachSubCommand) {
    CardFields card;
    // The details field splits at '-' into five numbers, in the order AVDetail, AVMach, Class,
    // Lang, AvalFund; sub-command 0 leaves the manufacture id empty.
    EXPECT_EQ(decodePollData(0, "12345678,10-20-1-0-3", card), PollDecode::Decoded);
    EXPECT_EQ(card.CardNo, "12345678");
    EXPECT_EQ(card.CardAVDetail, 10);
    EXPECT_EQ(card.CardAVMach, 20);
    EXPECT_EQ(card.CardClass, 1);
    EXPECT_EQ(card.CardLang, 0);
    EXPECT_EQ(card.CardAvalFund, 3);
    EXPECT_EQ(card.CardManufactureID, "");

    EXPECT_EQ(decodePollData(1, " 0001 ,7-8-9-1-2,ABC123", card), PollDecode::Decoded);
    EXPECT_EQ(card.CardNo, " 0001 ");  // the card number is not trimmed
    EXPECT_EQ(card.CardManufactureID, "ABC123");
    EXPECT_EQ(card.CardClass, 9);
    EXPECT_EQ(card.TxnHist, "");  // sub-command 1 carries no history
}

TEST(PollData, AWrongFieldCountOrSubCommandChangesNothing) {
    struct Case {
        std::int16_t subCommand;
        const char* data;
    };
    // One field too many or too few for each sub-command, and sub-commands 2 with three fields
    // missing, 3 and -1 which are not decoded at all.
    const Case cases[] = {
        {0, "12345678,10-20-1-0-3,extra"}, {0, "12345678"}, {0, ""},         {1, "12345678,1-2-3-4-5"},
        {1, "1,1-2-3-4-5,M,x"},            {2, "1,1-2-3-4-5"}, {3, "1,1-2-3-4-5,M"}, {-1, "1,1-2-3-4-5"},
    };
    for (const auto& c : cases) {
        CardFields card;
        card.CardNo = "before";
        card.TxnHist = "history";
        const CardFields original = card;
        EXPECT_EQ(decodePollData(c.subCommand, c.data, card), PollDecode::Ignored) << c.subCommand << " " << c.data;
        EXPECT_EQ(card, original) << c.data;
    }
}

TEST(PollData, CardDetailsWithoutFivePartsKeepTheirFields) {
    CardFields card;
    card.CardAVDetail = 77;
    // Only three details parts: the five numeric fields keep their old values, yet decoding still
    // succeeds.
    EXPECT_EQ(decodePollData(1, "555,1-2-3,MF", card), PollDecode::Decoded);
    EXPECT_EQ(card.CardNo, "555");
    EXPECT_EQ(card.CardAVDetail, 77);
    EXPECT_EQ(card.CardManufactureID, "MF");  // sub-command 1 goes on past the details
}

TEST(PollData, ABadNumberEmptiesTheHistoryAndKeepsWhatWasSetBeforeIt) {
    CardFields card;
    card.TxnHist = "old";
    card.CardManufactureID = "old";
    // 'x' is the third details part: CardNo, AVDetail and AVMach are already set, CardClass stays
    // at its default 0, and the manufacture id after the details is never reached.
    EXPECT_EQ(decodePollData(2, "999,11-22-x-4-5,MF,a,b,c,d,e", card), PollDecode::Failed);
    EXPECT_EQ(card.CardNo, "999");
    EXPECT_EQ(card.CardAVDetail, 11);
    EXPECT_EQ(card.CardAVMach, 22);
    EXPECT_EQ(card.CardClass, 0);
    EXPECT_EQ(card.CardManufactureID, "old");
    EXPECT_EQ(card.TxnHist, "");

    // A 16-bit field beyond its range fails the same way.
    card = CardFields{};
    // 40000 does not fit a 16-bit field; CardLang, the part before it, was already set to 4.
    EXPECT_EQ(decodePollData(0, "1,1-2-3-4-40000", card), PollDecode::Failed);
    EXPECT_EQ(card.CardLang, 4);
}

TEST(PollData, BuildsTheHistoryTextByteForByte) {
    CardFields card;
    // The first four fields of each record are trimmed of blanks (" 5 " becomes "5"), but ServInfo
    // keeps its spaces; the thirteenth field "x" completes the second record.
    ASSERT_EQ(decodePollData(2, "12345678,1-2-3-4-5,MF01, 5 , -100 , 2011-10-17 10:00 , M7 , info one ,6,200,t2,m2,x",
                             card),
              PollDecode::Decoded);
    EXPECT_EQ(card.TxnHist,
              "{\"TxnHist\":[{\"SPID\":\"5\",\"TxnAmt\":\"-100\", \"TxnTime\":\"2011-10-17 10:00\", "
              "\"MachID\":\"M7\", \"ServInfo\":\" info one \"},{\"SPID\":\"6\",\"TxnAmt\":\"200\", "
              "\"TxnTime\":\"t2\", \"MachID\":\"m2\", \"ServInfo\":\"x\"}]}");
}

TEST(PollData, TheRecordCountIsTheSurplusFieldsRoundedToWholeRecords) {
    struct Case {
        int recordFields;
        int records;  // -1: the rounding asks for an incomplete record
    };
    // Worked rounding: 3 surplus fields are 0.6 record, rounded to 1, which needs 5 fields and so
    // fails; 7 are 1.4, rounded to 1, and the two extra fields are dropped; 13 are 2.6, rounded to
    // 3, which needs 15 and fails.
    const Case cases[] = {{0, -2}, {1, 0}, {2, 0}, {3, -1}, {4, -1}, {5, 1},  {6, 1},
                          {7, 1},  {8, -1}, {9, -1}, {10, 2}, {12, 2}, {13, -1}};
    for (const auto& c : cases) {
        CardFields card;
        card.TxnHist = "previous";
        const PollDecode outcome = decodePollData(2, withRecordFields(c.recordFields), card);
        SCOPED_TRACE("3 + " + std::to_string(c.recordFields) + " fields");
        // With no surplus fields at all the history is not touched.
        if (c.records == -2) {  // exactly three fields: the history is kept
            EXPECT_EQ(outcome, PollDecode::Decoded);
            EXPECT_EQ(card.TxnHist, "previous");
        } else if (c.records < 0) {
            EXPECT_EQ(outcome, PollDecode::Failed);
            EXPECT_EQ(card.TxnHist, "");
            // The manufacture id comes before the history, so it is set even when the history
            // fails.
            EXPECT_EQ(card.CardManufactureID, "MF01");
        } else {
            EXPECT_EQ(outcome, PollDecode::Decoded);
            std::size_t count = 0;
            for (std::size_t at = card.TxnHist.find("\"SPID\""); at != std::string::npos;
                 at = card.TxnHist.find("\"SPID\"", at + 1))
                ++count;
            EXPECT_EQ(count, static_cast<std::size_t>(c.records)) << card.TxnHist;
            if (c.records == 0) {
                EXPECT_EQ(card.TxnHist, "{\"TxnHist\":[]}");
            }
        }
    }
}

TEST(PollData, CardTextCannotBreakTheHistoryDocument) {
    CardFields card;
    ASSERT_EQ(decodePollData(2, "1,1-2-3-4-5,M,a\"b,c\\d,t\tx,m,s\x01", card), PollDecode::Decoded);
    EXPECT_EQ(card.TxnHist,
              "{\"TxnHist\":[{\"SPID\":\"a\\\"b\",\"TxnAmt\":\"c\\\\d\", \"TxnTime\":\"t\\u0009x\", "
              "\"MachID\":\"m\", \"ServInfo\":\"s\\u0001\"}]}");
}

TEST(PollData, TheBufferTextEndsAtTheFirstNulOrAtTheBufferEnd) {
    const char withNul[] = {'1', ',', '2', '\0', 'x', 'y'};
    EXPECT_EQ(pollDataText(withNul, sizeof withNul), "1,2");

    // A reader that fills the whole buffer without a NUL: the text stops at
    // the buffer's end (the sanitizer build checks nothing past it is read).
    std::vector<char> full(dov::kPollDataSize, '7');
    full[0] = '4';
    const std::string text = pollDataText(full.data(), full.size());
    EXPECT_EQ(text.size(), static_cast<std::size_t>(dov::kPollDataSize));
    EXPECT_EQ(text.front(), '4');

    // Decoding stops at a NUL inside the data as well.
    CardFields card;
    // The 17 bytes are "5,1-2-3-4-5", a NUL and ",junk"; only the two fields before the NUL count,
    // which suits sub-command 0.
    EXPECT_EQ(decodePollData(0, std::string("5,1-2-3-4-5\0,junk", 17), card), PollDecode::Decoded);
    EXPECT_EQ(card.CardAvalFund, 5);
}

}  // namespace
}  // namespace zan_pos

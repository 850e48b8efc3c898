/*
 * Tests the reader's display and the operator notices. Each display member, once authorised, makes
 * exactly one TxnAmt call with its own four arguments and returns whether the reader answered 0.
 * The display doesn't log, while WriteID logs its result or the description of its failure.
 * `noticeBox` gives each notice's exact English or Chinese box for a language code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/notices.h"
#include "reader/octopus_fixture.h"

namespace zan_pos {
namespace {

using platform::Icon;
using platform::Modality;

using Display = test::OctopusTest;

// Amount shows {amount, -30000, 0, 0} and idle {0, -30000, 0, 0}. Clear sends -30000 twice, card
// error {-30000, -30001, 8, 2}, and the test member passes its four arguments through.
TEST_F(Display, EachDisplayStateMakesExactlyItsOneCall) {
    authorise();
    struct Case {
        const char* member;
        std::vector<Variant> args;
        std::vector<std::int64_t> display;
    };
    const Case cases[] = {
        {"mtdDisplayAmount", {Variant(1250)}, {1250, -30000, 0, 0}},
        {"mtdTestOctopus", {Variant(5), Variant(-7), Variant(255), Variant(0)}, {5, -7, 255, 0}},
        {"mtdIdleDisplay", {}, {0, -30000, 0, 0}},
        {"mtdClearDisplay", {}, {-30000, -30000, 0, 0}},
        {"mtdCardErrDisplay", {}, {-30000, -30001, 8, 2}},
    };
    for (const auto& c : cases) {
        // Cleared per case so `calls()[0]` is this member's call.
        env.reader->clearCalls();
        EXPECT_EQ(call(c.member, c.args), Variant(true)) << c.member;
        ASSERT_EQ(env.reader->calls().size(), 1u) << c.member;
        EXPECT_EQ(env.reader->calls()[0].entry, "TxnAmt");
        EXPECT_EQ(env.reader->calls()[0].args, c.display) << c.member;

        // A reader that does not answer 0 makes the same call fail.
        env.reader->queue("TxnAmt", 100001);
        EXPECT_EQ(call(c.member, c.args), Variant(false)) << c.member;
    }
    EXPECT_EQ(env.drive.everyLogLine(), std::vector<std::string>{});  // the display does not log
    EXPECT_TRUE(boxes().empty());
}

// Light and sound must each fit 0 to 255; 300, -1, 256 and -5 are refused before any reader call.
TEST_F(Display, LightAndSoundOutsideAByteFailWithoutAReaderCall) {
    authorise();
    for (const auto& [led, sound] : {std::pair{300, 0}, std::pair{-1, 0}, std::pair{0, 256}, std::pair{0, -5}})
        EXPECT_EQ(call("mtdTestOctopus", {Variant(1), Variant(2), Variant(led), Variant(sound)}), Variant(false))
            << led << "/" << sound;
    EXPECT_TRUE(env.reader->calls().empty());
}

// Runs without authorising, since WriteID is not gated. A failure logs only the description and a
// success logs "0".
TEST_F(Display, WriteIdLogsTheResultOrItsDescription) {
    env.reader->queue("WriteID", 100001);
    EXPECT_FALSE(octopus->mtdWriteID(12));
    EXPECT_TRUE(octopus->mtdWriteID(13));
    EXPECT_EQ(apiLog(), (std::vector<std::string>{
                            "17/10/2011 23:59:59\tWriteID\tCommunication error. R/W not connected.",
                            "17/10/2011 23:59:59\tWriteID\t0"}));
}

// Only "CHI" gives the Chinese box. Unlike the others, the Chinese XFileComplete box uses
// application modality and its last field is false.
TEST(Notices, EachNoticeInBothLanguages) {
    struct Case {
        Notice notice;
        platform::MessageBox english, chinese;
    };
    using platform::Buttons;
    const Case cases[] = {
        {Notice::Polling,
         {"Polling...", "Please place Octopus card on the receiver", Buttons::OK, Icon::Information, Modality::System,
          true},
         {"讀卡中...", "請拍卡", Buttons::OK, Icon::Information, Modality::System, true}},
        {Notice::TxnComplete,
         {"Transaction Complete", "Transaction Complete.", Buttons::OK, Icon::Information, Modality::System, true},
         {"交易完成", "交易完成.", Buttons::OK, Icon::Information, Modality::System, true}},
        {Notice::XFileComplete,
         {"XFile Complete", "XFile Complete.", Buttons::OK, Icon::Information, Modality::System, true},
         {"交易檔案匯入完成", "交易檔案匯入完成.", Buttons::OK, Icon::Information, Modality::Application, false}},
        {Notice::Firmware,
         {"Firmware Upgrade", "Firmware upgrade has been performed", Buttons::OK, Icon::Information,
          Modality::System, true},
         {"八達通內部程式更新", "八達通內部程式更新完成", Buttons::OK, Icon::Information, Modality::System, true}},
        {Notice::AccessDenied,
         {"Access Denied", "You are not authorised to use the Octopus Device!", Buttons::OK, Icon::Exclamation,
          Modality::System, true},
         {"權限不足", "你沒有權限使用八達通系統!", Buttons::OK, Icon::Exclamation, Modality::System, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(noticeBox(c.notice, "ENG"), c.english) << c.english.title;
        EXPECT_EQ(noticeBox(c.notice, "CHI"), c.chinese) << c.english.title;
        EXPECT_EQ(noticeBox(c.notice, "chi"), c.english) << c.english.title;
        EXPECT_EQ(noticeBox(c.notice, ""), c.english) << c.english.title;
    }
}

}  // namespace
}  // namespace zan_pos

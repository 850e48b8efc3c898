/*
 * Tests the result-code lookups and the operator message boxes built from them. The name and
 * description lookups trim surrounding spaces and map unknown codes to ERR_UNKNOWN and "Unknown
 * Error"; retryable codes form a fixed set. mtdShowErrMsg and mtdShowSysMsg show a box through the
 * test environment's scripted dialogs, which record each box and reply with the next queued
 * number, returned as text.
 */
#include <gtest/gtest.h>

#include <set>

#include "central/mdl_central.h"
#include "support/test_environment.h"

namespace zan_pos {
namespace {

using platform::Buttons;
using platform::Icon;
using platform::Modality;

// " 100048 " matches once trimmed, but "0100048" does not, so codes are matched as text, not as
// numbers. 100022 and 100025 share one name.
TEST(ResultCodes, NamesDescriptionsAndRetrySet) {
    EXPECT_EQ(mtdGetErrName(" 100048 "), "ERR_NOFUND");
    EXPECT_EQ(mtdGetErrDesc(" 100048 "), "Insufficient fund");
    EXPECT_EQ(mtdGetErrName("100025"), "ERR_INCOMP");
    EXPECT_EQ(mtdGetErrName("100022"), "ERR_INCOMP");
    EXPECT_EQ(mtdGetErrDesc("100001"), "Communication error. R/W not connected.");
    for (const char* unknown : {"", "abc", "100004", "0100048", "90001"}) {
        EXPECT_EQ(mtdGetErrName(unknown), "ERR_UNKNOWN") << unknown;
        EXPECT_EQ(mtdGetErrDesc(unknown), "Unknown Error") << unknown;
    }
    // Codes outside this set, including the non-numeric "x", are not retryable.
    const std::set<std::string> retryable{"100005", "100016", "100017", "100020",
                                          "100022", "100025", "100032", "100034"};
    for (const char* code : {"100001", "100005", "100016", "100017", "100019", "100020", "100022", "100025",
                             "100032", "100034", "100035", "100048", "x"})
        EXPECT_EQ(mtdIsRetryErr(code), retryable.count(code) == 1) << code;
}

struct BoxCase {
    const char* code;
    const char* lang;
    bool retry;
    std::int16_t count;
    std::string text;
    Buttons buttons;
};

// The retry flag turns OK into Retry/Cancel for 100001. 100005, 100034 and 100032 offer
// Retry/Cancel even without it, while 100024 and 100048 keep OK even with it. "chi" in lower case
// gets the English text. For 100022, both the text and the buttons also depend on the count.
TEST(OperatorMessages, TextAndButtonsFollowTheCodeLanguageAndRetryOffer) {
    const BoxCase cases[] = {
        {"100001", "ENG", false, 0, "MOP connection failure", Buttons::OK},
        {"100001", "ENG", true, 0, "MOP connection failure", Buttons::RetryCancel},
        {"100005", "CHI", false, 0, "未能接駁八達通收費器", Buttons::RetryCancel},
        {"100034", "ENG", false, 0, "Read card error, retry please", Buttons::RetryCancel},
        {"100024", "CHI", true, 0, "此卡失效", Buttons::OK},
        {"100032", "chi", false, 0, "Present card again", Buttons::RetryCancel},
        {"100025", "ENG", true, 0, "Incomplete transaction, please retry", Buttons::RetryCancel},
        {"100048", "CHI", false, 0, "餘額不足", Buttons::OK},
        {"90004", "ENG", false, 0, "XFile錯誤，請重試", Buttons::RetryCancel},
        {"100022", "ENG", true, 3, "Retry please (Octopus no. 12345678)", Buttons::RetryCancel},
        {"100022", "CHI", false, 2, "請重試(八達通卡或產品編號 12345678)", Buttons::OK},
        {"100022", "ENG", true, 0,
         "Octopus error\r\nTransaction cannot be completed\r\nbut money may have been deducted\r\nPlease present "
         "Octopus again",
         Buttons::OK},
        {"100066", "CHI", false, 0, "System time error. POS system time is invalid", Buttons::OK},
        {"abc", "ENG", true, 0, "Unknown Error", Buttons::OK},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh environment, so shown() holds only that case's box.
        test::TestEnvironment env;
        // The queued reply follows the expected buttons, so the returned text also checks which
        // buttons were shown.
        env.dialogs->queue(c.buttons == Buttons::OK ? 1 : 4);
        const std::string answer = mtdShowErrMsg(c.code, c.lang, c.retry, c.count, "12345678");
        ASSERT_EQ(env.dialogs->shown().size(), 1u) << c.code;
        const auto& box = env.dialogs->shown()[0];
        EXPECT_EQ(box.text, c.text) << c.code;
        EXPECT_EQ(box.buttons, c.buttons) << c.code;
        EXPECT_EQ(box.icon, Icon::Exclamation);
        EXPECT_EQ(box.modality, Modality::System);
        EXPECT_TRUE(box.foreground);
        EXPECT_EQ(answer, c.buttons == Buttons::OK ? "1" : "4");
    }
}

// The title keeps the code exactly as given, spaces included, followed by " : " and its name. A
// count of -1 shows no box and returns an empty string.
TEST(OperatorMessages, TitleKeepsTheCodeAsGivenAndNegativeCountShowsNothing) {
    test::TestEnvironment env;
    env.dialogs->queue(2);
    EXPECT_EQ(mtdShowErrMsg(" 100048 ", "ENG", false, 0, ""), "2");
    EXPECT_EQ(env.dialogs->shown().at(0).title, " 100048 : ERR_NOFUND");
    EXPECT_EQ(mtdShowErrMsg("100022", "ENG", true, -1, "1"), "");
    EXPECT_EQ(env.dialogs->shown().size(), 1u);
}

TEST(OperatorMessages, SystemMessageTakesTheCallersFlags) {
    test::TestEnvironment env;
    env.dialogs->queue(4);
    // The caller's summed flags decide the buttons, icon and modality, as the asserts below check.
    EXPECT_EQ(mtdShowSysMsg("Upload failed", 5 + 48 + 4096), "4");
    const auto& box = env.dialogs->shown().at(0);
    EXPECT_EQ(box.title, "System Message");
    EXPECT_EQ(box.text, "Upload failed");
    EXPECT_EQ(box.buttons, Buttons::RetryCancel);
    EXPECT_EQ(box.icon, Icon::Exclamation);
    EXPECT_EQ(box.modality, Modality::System);
}

}  // namespace
}  // namespace zan_pos

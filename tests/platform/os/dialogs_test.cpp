#include <gtest/gtest.h>

#include "platform/os/dialogs.h"
#include "support/scoped_env.h"

#include <cstdlib>
#include <string>

namespace zan_pos::platform {
namespace {

TEST(Dialogs, FlagWordsMapOntoBoxes) {
    // The flag word adds button, icon, modality and foreground parts: 5 selects RetryCancel, 48
    // selects Exclamation, 0x1000 selects System modality and 0x10000 sets foreground.
    const MessageBox box = MessageBox::fromFlags("T", "X", 5 | 48 | 0x1000 | 0x10000);
    EXPECT_EQ(box.buttons, Buttons::RetryCancel);
    EXPECT_EQ(box.icon, Icon::Exclamation);
    EXPECT_EQ(box.modality, Modality::System);
    EXPECT_TRUE(box.foreground);
    // 64 alone sets only the icon, so the other parts take their defaults: OK, Application
    // modality and no foreground.
    const MessageBox plain = MessageBox::fromFlags("T", "X", 64);
    EXPECT_EQ(plain.buttons, Buttons::OK);
    EXPECT_EQ(plain.icon, Icon::Information);
    EXPECT_EQ(plain.modality, Modality::Application);
    EXPECT_FALSE(plain.foreground);
}

// The unattended answer is Cancel when Cancel is offered, No for YesNo, Abort for
// AbortRetryIgnore, and OK when OK is the only button.
TEST(Dialogs, UnattendedOperatorStopsRatherThanGoesOnAndReportsEachBox) {
    UnattendedDialogs unattended;
    const std::pair<Buttons, int> cases[] = {
        {Buttons::OK, answer::kOK},         {Buttons::RetryCancel, answer::kCancel},
        {Buttons::OKCancel, answer::kCancel}, {Buttons::YesNo, answer::kNo},
        {Buttons::YesNoCancel, answer::kCancel}, {Buttons::AbortRetryIgnore, answer::kAbort},
    };
    for (const auto& [buttons, expected] : cases) {
        MessageBox box;
        box.title = "100032: ERR_POLLTIME";
        box.text = "Present card again\r\nnow";
        box.buttons = buttons;
        // Capture must begin before show so that its single log line can be compared exactly,
        // trailing newline included.
        testing::internal::CaptureStderr();
        EXPECT_EQ(unattended.show(box), expected);
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged, "[dialog] 100032: ERR_POLLTIME | Present card again / now | " +
                              std::string(answerName(expected)) + "\n");
    }
}

// Retry is chosen wherever the buttons offer it. The other sets get the same stopping answer the
// unattended operator gives.
TEST(Dialogs, RetryingOperatorRetriesWhereOfferedElseStopsAndReportsEachBox) {
    RetryingDialogs retrying;
    const std::pair<Buttons, int> cases[] = {
        {Buttons::RetryCancel, answer::kRetry}, {Buttons::AbortRetryIgnore, answer::kRetry},
        {Buttons::OK, answer::kOK},             {Buttons::OKCancel, answer::kCancel},
        {Buttons::YesNo, answer::kNo},
    };
    for (const auto& [buttons, expected] : cases) {
        MessageBox box;
        box.title = "100022: ERR_INCOMPLETE";
        box.text = "Retry\r\nplease";
        box.buttons = buttons;
        testing::internal::CaptureStderr();
        EXPECT_EQ(retrying.show(box), expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[dialog] 100022: ERR_INCOMPLETE | Retry / please | " + std::string(answerName(expected)) + "\n");
    }
}

TEST(Dialogs, TheOperatorIsChosenByName) {
    // RetryCancel is used because the two operators answer it differently (Cancel against Retry),
    // so the answer shows which one the name selected.
    const std::pair<const char*, int> cases[] = {{"unattended", answer::kCancel}, {"retry", answer::kRetry}};
    for (const auto& [name, expected] : cases) {
        // ScopedEnv holds the variable only for this iteration, so the next name starts clean.
        const test::ScopedEnv choice("ZAN_POS_DIALOGS", name);
        MessageBox box;
        box.buttons = Buttons::RetryCancel;
        testing::internal::CaptureStderr();
        EXPECT_EQ(makeDefaultDialogs()->show(box), expected) << name;
        // The capture is ended and its text dropped; each CaptureStderr needs a matching
        // GetCapturedStderr before the next one.
        testing::internal::GetCapturedStderr();
    }
}

// One answer is queued but show is called twice. The second call, with the queue empty, still
// answers (Cancel for RetryCancel), and both boxes are recorded.
TEST(Dialogs, ScriptedOperatorAnswersFromItsQueueAndRecords) {
    ScriptedDialogs scripted;
    scripted.queue(answer::kRetry);
    MessageBox box;
    box.buttons = Buttons::RetryCancel;
    EXPECT_EQ(scripted.show(box), answer::kRetry);
    EXPECT_EQ(scripted.show(box), answer::kCancel);
    EXPECT_EQ(scripted.shown().size(), 2u);
}

}  // namespace
}  // namespace zan_pos::platform

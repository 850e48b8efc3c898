#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zan_pos::platform {

// Button sets, icons and answers carry the numbers of the classic message-box
// flags, so a flag word from a caller (mtdShowSysMsg) maps onto them directly.
enum class Buttons { OK = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class Icon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class Modality { Application, System };

namespace answer {
inline constexpr int kOK = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAbort = 3;
inline constexpr int kRetry = 4;
inline constexpr int kIgnore = 5;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
}  // namespace answer

struct MessageBox {
    std::string title;
    std::string text;
    Buttons buttons = Buttons::OK;
    Icon icon = Icon::None;
    Modality modality = Modality::Application;
    bool foreground = false;

    // From a classic flag word: buttons in bits 0-3, icon in 4-7, system
    // modal 0x1000, foreground 0x10000.
    static MessageBox fromFlags(std::string title, std::string text, std::int32_t flags);
    bool operator==(const MessageBox&) const = default;
};

// The operator. One call per box; answers with one of the answer numbers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual int show(const MessageBox& box) = 0;
};

// The answer that stops rather than goes on: OK for an OK box, Cancel where
// there is one, otherwise No or Abort.
int cautiousAnswer(Buttons buttons);
std::string_view answerName(int answer);
// The answers a box with these buttons can give, in the order of its buttons.
std::vector<int> answersOf(Buttons buttons);
std::string_view buttonsName(Buttons buttons);

// No operator: every box is answered with cautiousAnswer() and written to
// standard error as "title | text | answer".
class UnattendedDialogs final : public Dialogs {
public:
    int show(const MessageBox& box) override;
};

// An operator who keeps trying: Retry wherever a box offers it, otherwise
// the unattended answer; every box is written to standard error as by
// UnattendedDialogs. For scripted runs that must see a recovery through.
class RetryingDialogs final : public Dialogs {
public:
    int show(const MessageBox& box) override;
};

// An operator at a terminal: the box is printed on the terminal and the
// answer read from it (keys O, C, R, A, I, Y, N).
class ConsoleDialogs final : public Dialogs {
public:
    int show(const MessageBox& box) override;
};

// An operator at a desktop: each box is a zenity dialog. Falls back to the
// unattended answer when zenity cannot be run.
class DesktopDialogs final : public Dialogs {
public:
    int show(const MessageBox& box) override;
};

// For tests: answers from a queue (then `fallback`), records every box.
class ScriptedDialogs final : public Dialogs {
public:
    explicit ScriptedDialogs(int fallback = -1) : fallback_(fallback) {}
    void queue(int answer) { answers_.push_back(answer); }
    int show(const MessageBox& box) override;
    const std::vector<MessageBox>& shown() const { return shown_; }

private:
    std::deque<int> answers_;
    std::vector<MessageBox> shown_;
    int fallback_;  // -1: the cautious answer
};

// The provider chosen by env ZAN_POS_DIALOGS (unattended, retry, console, desktop);
// without it: console on a terminal, desktop under a display, else unattended.
std::shared_ptr<Dialogs> makeDefaultDialogs();

}  // namespace zan_pos::platform

/*
 * Turns classic message-box flag words into MessageBox values and implements the operators that
 * answer them. Every provider returns one of the answer numbers: the unattended one logs the box
 * to standard error with the cautious answer, the retrying one prefers Retry, the console one
 * prompts on the terminal, the desktop one runs zenity and the scripted one replays a queue.
 * Console and desktop drop back to the unattended answer when the terminal or zenity cannot be
 * reached. makeDefaultDialogs picks a provider from an environment variable, then from the
 * terminal and display.
 */
#include "platform/os/dialogs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed to posix_spawnp so zenity sees DISPLAY and the other variables.
extern char** environ;

namespace zan_pos::platform {

MessageBox MessageBox::fromFlags(std::string title, std::string text, std::int32_t flags) {
    MessageBox box;
    box.title = std::move(title);
    box.text = std::move(text);
    // Example: flags 0x1034 give buttons 4 (YesNo), icon 0x30 = 48 (Exclamation) and system
    // modality; an unknown button or icon number falls back to OK or None.
    const int b = flags & 0x0F;
    box.buttons = (b >= 0 && b <= 5) ? static_cast<Buttons>(b) : Buttons::OK;
    const int i = flags & 0xF0;
    box.icon = (i == 16 || i == 32 || i == 48 || i == 64) ? static_cast<Icon>(i) : Icon::None;
    box.modality = (flags & 0x1000) ? Modality::System : Modality::Application;
    box.foreground = (flags & 0x10000) != 0;
    return box;
}

int cautiousAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::OK: return answer::kOK;
        case Buttons::OKCancel:
        case Buttons::YesNoCancel:
        case Buttons::RetryCancel: return answer::kCancel;
        case Buttons::YesNo: return answer::kNo;
        case Buttons::AbortRetryIgnore: return answer::kAbort;
    }
    // Reached only for a Buttons value outside the enumerators; the switches below end the same
    // way.
    return answer::kCancel;
}

std::string_view answerName(int a) {
    switch (a) {
        case answer::kOK: return "OK";
        case answer::kCancel: return "Cancel";
        case answer::kAbort: return "Abort";
        case answer::kRetry: return "Retry";
        case answer::kIgnore: return "Ignore";
        case answer::kYes: return "Yes";
        case answer::kNo: return "No";
    }
    return "?";
}

std::vector<int> answersOf(Buttons b) {
    switch (b) {
        case Buttons::OK: return {answer::kOK};
        case Buttons::OKCancel: return {answer::kOK, answer::kCancel};
        case Buttons::AbortRetryIgnore: return {answer::kAbort, answer::kRetry, answer::kIgnore};
        case Buttons::YesNoCancel: return {answer::kYes, answer::kNo, answer::kCancel};
        case Buttons::YesNo: return {answer::kYes, answer::kNo};
        case Buttons::RetryCancel: return {answer::kRetry, answer::kCancel};
    }
    return {answer::kOK};
}

std::string_view buttonsName(Buttons b) {
    switch (b) {
        case Buttons::OK: return "OK";
        case Buttons::OKCancel: return "OK/Cancel";
        case Buttons::AbortRetryIgnore: return "Abort/Retry/Ignore";
        case Buttons::YesNoCancel: return "Yes/No/Cancel";
        case Buttons::YesNo: return "Yes/No";
        case Buttons::RetryCancel: return "Retry/Cancel";
    }
    return "?";
}

namespace {

// A box's text on one line: line breaks shown as " / ".
std::string oneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "\r\n" pair counts as one break, so "a\r\nb" gives "a / b" rather than two separators.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\r' || text[i] == '\n') out += " / ";
        else out += text[i];
    }
    return out;
}


}  // namespace

namespace {

int reportAnswer(const MessageBox& box, int a) {
    std::cerr << "[dialog] " << oneLine(box.title) << " | " << oneLine(box.text) << " | " << answerName(a)
              << std::endl;
    return a;
}

}  // namespace

int UnattendedDialogs::show(const MessageBox& box) { return reportAnswer(box, cautiousAnswer(box.buttons)); }

int RetryingDialogs::show(const MessageBox& box) {
    const bool offersRetry = box.buttons == Buttons::RetryCancel || box.buttons == Buttons::AbortRetryIgnore;
    return reportAnswer(box, offersRetry ? answer::kRetry : cautiousAnswer(box.buttons));
}

int ConsoleDialogs::show(const MessageBox& box) {
    // The controlling terminal is used rather than standard input and output, so the prompt works
    // when those are redirected; with no terminal the box is answered unattended.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) return UnattendedDialogs().show(box);
    const std::vector<int> choices = answersOf(box.buttons);
    std::string prompt;
    for (int c : choices) {
        if (!prompt.empty()) prompt += ", ";
        // Each choice shows its first letter as its key: a YesNo box prompts "[Y]es, [N]o".
        prompt += "[" + std::string(1, answerName(c)[0]) + "]" + std::string(answerName(c).substr(1));
    }
    // Kept when the terminal reaches end of input before a valid key.
    int result = cautiousAnswer(box.buttons);
    for (;;) {
        std::fprintf(tty, "\n== %s ==\n%s\n%s? ", box.title.c_str(), box.text.c_str(), prompt.c_str());
        std::fflush(tty);
        char line[64];
        if (!std::fgets(line, sizeof line, tty)) break;
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
        // A one-button box also takes a bare Enter; otherwise a key that starts no answer prints
        // the box again.
        if (choices.size() == 1 && (key == '\n' || key == 'O')) {
            result = choices[0];
            break;
        }
        bool matched = false;
        for (int c : choices)
            if (answerName(c)[0] == key) {
                result = c;
                matched = true;
            }
        if (matched) break;
    }
    std::fclose(tty);
    return result;
}

int DesktopDialogs::show(const MessageBox& box) {
    std::vector<std::string> args{"zenity", "--no-markup", "--title", box.title, "--text", box.text};
    int yesAnswer = answer::kOK, noAnswer = answer::kOK;
    if (box.buttons == Buttons::OK) {
        // A plain OK box is shown as an information or warning message, and its answer is OK
        // however it closes.
        args.insert(args.begin() + 1, box.icon == Icon::Information ? "--info" : "--warning");
    } else {
        const std::vector<int> choices = answersOf(box.buttons);
        // Only two buttons: the box's first answer on the OK button and its cautious answer on the
        // cancel button.
        yesAnswer = choices.front();
        noAnswer = cautiousAnswer(box.buttons);
        args.insert(args.begin() + 1, "--question");
        args.push_back("--ok-label=" + std::string(answerName(yesAnswer)));
        args.push_back("--cancel-label=" + std::string(answerName(noAnswer)));
    }
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay alive until the spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "zenity", nullptr, nullptr, argv.data(), environ) != 0)
        return UnattendedDialogs().show(box);
    int status = 0;
    // Waiting is retried when a signal interrupts it; any other wait failure gives the unattended
    // answer.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return UnattendedDialogs().show(box);
    }
    // A zenity ended by a signal answers cautiously; exit 0 means the OK button, any other exit,
    // such as Cancel or a closed window, the cautious answer.
    if (!WIFEXITED(status)) return cautiousAnswer(box.buttons);
    return WEXITSTATUS(status) == 0 ? yesAnswer : noAnswer;
}

int ScriptedDialogs::show(const MessageBox& box) {
    // Every box is recorded, including those answered from the queue.
    shown_.push_back(box);
    if (!answers_.empty()) {
        const int a = answers_.front();
        answers_.pop_front();
        return a;
    }
    return fallback_ >= 0 ? fallback_ : cautiousAnswer(box.buttons);
}

std::shared_ptr<Dialogs> makeDefaultDialogs() {
    const char* choice = std::getenv("ZAN_POS_DIALOGS");
    const std::string c = choice ? choice : "";
    // An unknown or empty value falls through to the detection below.
    if (c == "unattended") return std::make_shared<UnattendedDialogs>();
    if (c == "retry") return std::make_shared<RetryingDialogs>();
    if (c == "console") return std::make_shared<ConsoleDialogs>();
    if (c == "desktop") return std::make_shared<DesktopDialogs>();
    if (isatty(STDIN_FILENO)) return std::make_shared<ConsoleDialogs>();
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland)) return std::make_shared<DesktopDialogs>();
    return std::make_shared<UnattendedDialogs>();
}

}  // namespace zan_pos::platform

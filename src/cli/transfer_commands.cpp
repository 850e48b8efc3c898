// zanpos ftp and zanpos web: the component's file transfers from the shell.
//
//   zanpos ftp [--passive] [--ascii] [--user NAME] SERVER get REMOTE [LOCAL]
//   zanpos ftp ... SERVER put LOCAL [REMOTE]
//   zanpos ftp ... SERVER ls [FOLDER]
//   zanpos ftp ... SERVER rm REMOTE
//   zanpos web [--user NAME] get URL TYPE        newest file of TYPE into RWLDOWNLOAD
//   zanpos web [--user NAME] put URL FILE        FILE of RWLUPLOAD, sent by PUT to URL
//   zanpos web [--user NAME] latest URL TYPE     prints the newest name of TYPE
//
// The password is the first line of standard input, or typed at a prompt
// with echo off. For web transfers it may also be a token; a plain password
// is turned into a token with the configured key, as the card terminal
// expects. Get and put show a progress bar on a terminal (standard error),
// and a line per tenth of the file otherwise.

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/secret_input.h"
#include "frame/automation_error.h"
#include "frame/registry.h"
#include "frame/text.h"
#include "platform/net/ftp_connection.h"
#include "platform/crypto/password_cipher.h"
#include "transfer/transfer_settings.h"

namespace zan_pos::cli {

namespace {

// The parsed command line shared by both commands. words holds the positionals in the order each
// run builds them: SERVER, ACTION and up to two paths for ftp; ACTION, URL and NAME for web.
struct Options {
    bool passive = false;
    bool ascii = false;
    std::string user = "anonymous";
    std::vector<std::string> words;
};

// Cuts after the last slash or backslash, so "in/a.txt" gives "a.txt". A path that ends in a
// separator gives an empty name.
std::string baseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Draws the progress of one transfer on standard error.
class ProgressView {
public:
    ProgressView() : terminal_(::isatty(STDERR_FILENO) == 1) {}
    // Ends the carriage-return line on a terminal so later output starts on a fresh line.
    ~ProgressView() {
        if (terminal_ && drawn_) std::cerr << '\n';
    }
    void show(std::int64_t current, std::int64_t total) {
        // Progress in tenths of a percent, from 0 to 1000. For example, 512 of 2048 bytes gives
        // 250, shown as 25.0%. A zero or negative total counts as complete.
        const int tenths = total > 0 ? static_cast<int>(current * 1000 / total) : 1000;
        if (terminal_) {
            // Skips any event that leaves the tenth-percent value unchanged, so the bar is redrawn
            // at most once per step.
            if (tenths == shown_) return;
            constexpr int kWidth = 40;
            // With 40 columns, a value of 250 fills 10 columns with '#' and leaves 30 as '.'.
            const int filled = tenths * kWidth / 1000;
            std::fprintf(stderr, "\r[%s%s] %5.1f%% %lld/%lld bytes", std::string(filled, '#').c_str(),
                         std::string(kWidth - filled, '.').c_str(), tenths / 10.0, static_cast<long long>(current),
                         static_cast<long long>(total));
            drawn_ = true;
        } else {
            // One line per tenth.
            if (tenths / 100 == shown_ / 100 && shown_ >= 0) return;
            std::fprintf(stderr, "progress %lld/%lld\n", static_cast<long long>(current),
                         static_cast<long long>(total));
        }
        // Both modes share shown_: the terminal compares the exact value, the log only its
        // ten-percent step.
        shown_ = tenths;
    }

private:
    bool terminal_;
    bool drawn_ = false;
    // -1 lies below any non-negative progress, so the first such call draws.
    int shown_ = -1;
};

// The component's last error text, trimmed of blanks, for the message after a failed call.
std::string errorOf(const ObjectPtr& ftp) {
    return std::string(trimBlanks(ftp->getProperty("LastErrorMessage").toText()));
}

// Listing uses FtpConnection directly rather than the automation object. words[0] is the server
// and words[2], when given, the folder; without it an empty folder is passed to list.
int runFtpListing(const Options& o, const std::string& password) {
    platform::FtpConnection connection;
    if (!connection.open(o.words[0], o.user, password, o.passive, transferLimits())) {
        const auto& e = connection.lastError();
        // Prefers the server's own reply and falls back to the local message when there is none.
        std::cerr << "zanpos ftp: " << (e.serverReply.empty() ? e.message : e.serverReply) << '\n';
        return 1;
    }
    std::vector<platform::FtpEntry> entries;
    if (!connection.list(o.words.size() > 2 ? o.words[2] : "", entries)) {
        const auto& e = connection.lastError();
        std::cerr << "zanpos ftp: " << (e.serverReply.empty() ? e.message : e.serverReply) << '\n';
        return 1;
    }
    for (const auto& entry : entries) {
        // Blanks hold the place of the time when an entry has no modification time.
        char when[32] = "                ";
        if (entry.modified) {
            const std::time_t t = static_cast<std::time_t>(*entry.modified);
            std::tm tm{};
            // The time is shown in UTC, because gmtime_r converts it without the local zone.
            gmtime_r(&t, &tm);
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
        }
        // Each line holds 'd' or '-', the size right-aligned in 12 columns, the time and the name.
        std::printf("%c %12lld  %s  %s\n", entry.directory ? 'd' : '-', static_cast<long long>(entry.size), when,
                    entry.name.c_str());
    }
    return 0;
}

int ftpCommand(const Options& o) {
    const std::string& verb = o.words[1];
    // An unknown verb, or get, put or rm without a file name, throws invalid_argument. guarded
    // turns that into kUsageExit with a pointer to --help.
    const bool known = verb == "get" || verb == "put" || verb == "ls" || verb == "rm";
    if (!known || ((verb == "get" || verb == "put" || verb == "rm") && o.words.size() < 3))
        throw std::invalid_argument("get, put and rm need a file name");

    Secret password;
    // The password is read once, before the verb decides between the listing path and the
    // automation object.
    readSecret("FTP password", false, password);
    if (verb == "ls") return runFtpListing(o, password.text);

    ObjectPtr ftp = createObject("ZAN_POS.clsFTP");
    // SetMode receives the negation of --passive, so true is passed when the flag is absent.
    ftp->invoke("SetMode", {Variant(!o.passive)});
    // The transfer type is 1 with --ascii and 2 otherwise; the --ascii help names binary as the
    // default.
    ftp->invoke("SetTransferType", {Variant(o.ascii ? 1 : 2)});
    std::vector<Variant> login{Variant(o.words[0]), Variant(o.user), Variant(password.text)};
    const bool connected = ftp->invoke("OpenConnection", login).toBool();
    // Blanks the password slot of the argument vector once OpenConnection has returned.
    login[2] = Variant(std::string());
    if (!connected) {
        std::cerr << "zanpos ftp: " << errorOf(ftp) << '\n';
        return 1;
    }

    if (verb == "rm") {
        if (ftp->invoke("DeleteFTPFile", {Variant(o.words[2])}).toBool()) {
            std::cout << "deleted " << o.words[2] << '\n';
            return 0;
        }
        std::cerr << "zanpos ftp: " << errorOf(ftp) << '\n';
        return 1;
    }

    ProgressView view;
    std::int64_t moved = 0;
    // Each event is read as args[0] bytes done and args[1] the total. moved keeps the last count
    // for the summary line.
    ftp->connectEvents([&](std::string_view, std::vector<Variant>& args) {
        moved = args[0].toI4();
        view.show(moved, args[1].toI4());
    });
    const bool get = verb == "get";
    const std::string first = o.words[2];
    // Without a second path, the other side takes the first path's base name: "get in/a.txt"
    // stores "a.txt" locally.
    const std::string second = o.words.size() > 3 ? o.words[3] : baseName(first);
    // Both component calls take the local name first and the remote one second. get names the
    // remote file first and put the local one, hence the swap.
    std::vector<Variant> files = get ? std::vector<Variant>{Variant(second), Variant(first)}
                                     : std::vector<Variant>{Variant(first), Variant(second)};
    const bool ok = ftp->invoke(get ? "FTPDownloadFile" : "FTPUploadFile", files).toBool();
    if (!ok) {
        // The leading newline moves the message off the progress line.
        std::cerr << "\nzanpos ftp: " << errorOf(ftp) << '\n';
        return 1;
    }
    // moved is the last count an event reported, or 0 if no event came.
    std::cout << (get ? "downloaded " : "uploaded ") << first << " -> " << second << " (" << moved << " bytes)\n";
    return 0;
}

// The token the card terminal expects for the password read from input.
std::string tokenFromInput() {
    Secret input;
    readSecret("web password or token", false, input);
    // Input that already starts with the cipher prefix is taken as a token and passed on
    // unchanged. Anything else is encrypted with the key file's password.
    if (input.text.rfind(platform::PasswordCipher::kPrefix, 0) == 0) return input.text;
    const auto key = platform::AccessSecrets::decryptionPassword();
    if (!key) throw std::runtime_error("no key file is configured to protect the password (run: zanpos token init)");
    Secret keyText{*key};
    return platform::PasswordCipher::encrypt(input.text, keyText.text);
}

int webCommand(const Options& o) {
    const std::string& verb = o.words[0];
    const std::string& url = o.words[1];
    // words always has three entries here, as WebCommand::run builds them from three required
    // positionals.
    const std::string& third = o.words[2];
    // The secret is read and turned into a token before the component is created, so an input or
    // key failure stops early.
    const std::string token = tokenFromInput();
    ObjectPtr octopus = createObject("ZAN_POS.clsOctopus");
    if (verb == "latest") {
        // The fourth argument is an empty slot. The name found is read back from args[3] after the
        // call.
        std::vector<Variant> args{Variant(url), Variant(o.user), Variant(token), Variant(std::string()),
                                  Variant(third)};
        if (!octopus->invoke("mtdGetLatestWebFileName", args).toBool()) {
            std::cerr << "zanpos web: no file of type " << third << " at " << url << '\n';
            return 1;
        }
        std::cout << args[3].toText() << '\n';
        return 0;
    }
    if (verb == "get") {
        const bool ok = octopus->invoke("mtdGetWebFile", {Variant(url), Variant(o.user), Variant(token), Variant(third)})
                            .toBool();
        std::cout << (ok ? "downloaded the newest file of type " : "download failed for type ") << third << '\n';
        return ok ? 0 : 1;
    }
    // Any other verb is put, since IsMember allows only get, put and latest.
    const bool ok =
        octopus->invoke("mtdPutWebFile", {Variant(url), Variant(o.user), Variant(token), Variant(third)}).toBool();
    std::cout << (ok ? "uploaded " : "upload failed: ") << third << '\n';
    return ok ? 0 : 1;
}

// Maps failures to exit codes: invalid_argument to kUsageExit, AutomationError to 1 with its
// number and description, any other std::exception to 1. AutomationError is caught before
// std::exception so its own fields are printed.
template <class Body>
int guarded(const Options& o, const char* name, Body body) {
    try {
        return body(o);
    } catch (const std::invalid_argument& e) {
        std::cerr << "zanpos " << name << ": " << e.what() << " (see: zanpos " << name << " --help)\n";
        return kUsageExit;
    } catch (const AutomationError& e) {
        std::cerr << "zanpos " << name << ": " << e.number() << " " << e.description() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "zanpos " << name << ": " << e.what() << '\n';
        return 1;
    }
}

constexpr const char* kUserHelp = "user name on the server";

class FtpCommand final : public Command {
public:
    FtpCommand() : Command("ftp", "FTP transfers; the password is read from standard input") {
        addUsage("zanpos ftp [OPTIONS] SERVER get REMOTE [LOCAL]");
        addUsage("zanpos ftp [OPTIONS] SERVER put LOCAL [REMOTE]");
        addUsage("zanpos ftp [OPTIONS] SERVER ls [FOLDER]");
        addUsage("zanpos ftp [OPTIONS] SERVER rm REMOTE");
        app_.add_flag("--passive", o_.passive, "passive mode (the server opens no connection to this machine)");
        app_.add_flag("--ascii", o_.ascii, "ASCII transfer type (default: binary)");
        app_.add_option("--user", o_.user, kUserHelp)->capture_default_str();
        app_.add_option("SERVER", server_, "host[:port], or ftp://, ftps://, ftpes:// host[:port]")->required();
        app_.add_option("ACTION", action_, "get, put, ls or rm")
            ->required()
            ->check(CLI::IsMember({"get", "put", "ls", "rm"}));
        // From zero to two paths: ls may have none, and ftpCommand checks that get, put and rm
        // have at least one.
        app_.add_option("PATHS", paths_, "the remote and local file names, or the folder to list")->expected(0, 2);
    }

    int run() override {
        // Rebuilds words on each run, putting server and action ahead of the paths because
        // ftpCommand indexes them in that order.
        o_.words = {server_, action_};
        o_.words.insert(o_.words.end(), paths_.begin(), paths_.end());
        return guarded(o_, "ftp", ftpCommand);
    }

private:
    Options o_;
    std::string server_, action_;
    std::vector<std::string> paths_;
};

class WebCommand final : public Command {
public:
    WebCommand()
        : Command("web", "web transfers of the card terminal; the password (or its token) is read from standard input") {
        addUsage("zanpos web [--user NAME] get URL TYPE       the newest file of TYPE into RWLDOWNLOAD");
        addUsage("zanpos web [--user NAME] put URL FILE       FILE of RWLUPLOAD, sent by PUT to URL");
        addUsage("zanpos web [--user NAME] latest URL TYPE    prints the newest name of TYPE");
        app_.add_option("--user", o_.user, kUserHelp)->capture_default_str();
        app_.add_option("ACTION", action_, "get, put or latest")
            ->required()
            ->check(CLI::IsMember({"get", "put", "latest"}));
        app_.add_option("URL", url_, "the server's folder address")->required();
        app_.add_option("NAME", name_, "TYPE (the first letters of the file names) or FILE")->required();
    }

    int run() override {
        // Builds the three words webCommand indexes: verb, URL, then TYPE or FILE.
        o_.words = {action_, url_, name_};
        return guarded(o_, "web", webCommand);
    }

private:
    Options o_;
    std::string action_, url_, name_;
};

}  // namespace

std::unique_ptr<Command> makeFtpCommand() { return std::make_unique<FtpCommand>(); }
std::unique_ptr<Command> makeWebCommand() { return std::make_unique<WebCommand>(); }

}  // namespace zan_pos::cli

// `zanpos check`: every piece of a counter's set-up, each with a tick or a
// cross and, when it does not hold, the fix in words. Exit 0 when all hold.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/secret_input.h"
#include "central/working_folders.h"
#include "platform/print/cups_client.h"
#include "platform/db/database.h"
#include "platform/print/font_coverage.h"
#include "platform/crypto/password_cipher.h"
#include "platform/files/paths.h"
#include "platform/print/printer_name.h"
#include "platform/os/reader_library.h"
#include "platform/files/settings.h"
#include "printing/receipt_characters.h"
#include "printing/receipt_texts.h"
#include "residents/habitra_settings.h"
#include "transfer/transfer_settings.h"

namespace fs = std::filesystem;

namespace zan_pos::cli {

namespace {

using platform::Paths;
using platform::Settings;

// A value read the way the component reads it is cut at 49 characters; the
// check reads the whole value to see what was cut.
constexpr std::size_t kWholeValue = 4096;
// 49 is the component's 50-character buffer less its terminator. whole reads up to 4096, so longer
// values can be seen and reported.
constexpr std::size_t kComponentLimit = setting::kBufferSize - 1;

std::string whole(std::string_view section, std::string_view key) {
    return Settings::read(Settings::componentFile(), section, key, "", kWholeValue);
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "a相" is 4 bytes but 2
// characters, so length limits are judged in characters, not bytes.
std::size_t characters(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Prints each item as it is judged. failed_ turns true on the first fail and stays true; note
// lines never change it.
class Report {
public:
    void pass(const std::string& what) { std::cout << "\u2713 " << what << '\n'; }
    // A failed item is marked with a cross, and its remedy follows on an indented line.
    void fail(const std::string& what, const std::string& fix) {
        std::cout << "\u2717 " << what << "\n    fix: " << fix << '\n';
        failed_ = true;
    }
    void note(const std::string& what) { std::cout << "  " << what << '\n'; }
    // Prints what when ok, and failure with fix otherwise, so every item needs both texts.
    void check(bool ok, const std::string& what, const std::string& failure, const std::string& fix) {
        ok ? pass(what) : fail(failure, fix);
    }
    bool failed() const { return failed_; }

private:
    bool failed_ = false;
};

// Creates and removes a file in the folder: the only honest test of
// "writable" (permission bits say nothing for root or on a read-only mount).
bool writable(const fs::path& folder) {
    // The process id in the name keeps two checks running at once from removing each other's
    // probe.
    const fs::path probe = folder / (".zanpos-check-" + std::to_string(::getpid()));
    {
        // The inner scope closes the stream before the removal. A failed removal is ignored, since
        // creating the file already answered the question.
        std::ofstream out(probe);
        if (!out) return false;
    }
    std::error_code ignored;
    fs::remove(probe, ignored);
    return true;
}

void checkFolder(Report& report, const std::string& label, const std::string& setting, const std::string& fixSetting) {
    // An empty setting fails at once, and no folder is looked at.
    if (setting.empty()) {
        report.fail(label + ": not set", "set " + fixSetting + " in setting.ini");
        return;
    }
    // Settings hold Windows paths such as C:\DOV\Log; toHost gives the host folder that is
    // actually tested and shown beside it.
    const fs::path folder = Paths::toHost(setting);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        report.fail(label + " " + setting + " (" + folder.string() + ") does not exist",
                    "create it: zanpos call ZAN_POS.clsOctopus mtdCreateOctopusFolder, or mkdir -p " + folder.string());
        return;
    }
    report.check(writable(folder), label + " " + setting + " exists and is writable",
                 label + " " + setting + " (" + folder.string() + ") is not writable",
                 "give the account that runs the counter write access to " + folder.string());
}

void checkDriveAndSettings(Report& report) {
    // Both items are checked whether or not the first holds. The settings file must be a regular
    // file that this process can read.
    const fs::path root = Paths::driveRoot('C');
    std::error_code ec;
    report.check(fs::is_directory(root, ec), "drive C is " + root.string(),
                 "drive C (" + root.string() + ") does not exist",
                 "create it, or point ZAN_POS_DRIVE_C at the folder that stands for drive C");
    const fs::path file = Settings::componentFile();
    report.check(fs::is_regular_file(file, ec) && ::access(file.c_str(), R_OK) == 0,
                 "settings file " + file.string(), "settings file " + file.string() + " not found or not readable",
                 "write C:\\DOV\\ZAN_POS\\setting.ini (README: Configuration)");
}

void checkAccess(Report& report) {
    namespace access = platform::access;
    std::vector<std::string> missing;
    // Both keys are gathered so the failure names every missing one, e.g. "[ACCESS] lacks KeyFile,
    // ExpectedText". With any key missing, the key file is not read.
    for (std::string_view key : {access::kKeyFile, access::kExpectedText})
        if (platform::AccessSecrets::setting(key).empty()) missing.emplace_back(key);
    if (!missing.empty()) {
        std::string keys;
        for (const auto& k : missing) keys += (keys.empty() ? "" : ", ") + k;
        report.fail("[ACCESS] lacks " + keys, "run: zanpos token init");
        return;
    }
    report.pass("[ACCESS] has KeyFile and ExpectedText");
    // Both settings are present here. Any exception from reading the key file becomes a failure
    // carrying its message.
    const fs::path keyFile = *platform::AccessSecrets::keyFilePath();
    try {
        platform::AccessSecrets::readKeyFile(keyFile);
        report.pass("key file " + keyFile.string() + " is readable by its owner only");
    } catch (const std::exception& e) {
        report.fail(std::string("key file: ") + e.what(),
                    "chmod 600 " + keyFile.string() + " (or run zanpos token init when it is missing)");
    }
}

void checkReaderLibrary(Report& report) {
    const fs::path path = platform::DynamicReaderLibrary().libraryPath();
    const platform::ReaderLibraryProbe probe = platform::probeReaderLibrary(path);
    const std::string fix =
        "set [OCTOPUS_FILE] READERLIB (or ZAN_POS_READER_LIB) to the card operator's reader library";
    // A library that will not load is reported on its own; missing entry points are listed only
    // for a library that loaded.
    if (!probe.loaderMessage.empty()) {
        report.fail("reader library " + path.string() + " cannot be loaded: " + probe.loaderMessage, fix);
        return;
    }
    if (!probe.missingEntryPoints.empty()) {
        std::string names;
        for (const auto& n : probe.missingEntryPoints) names += (names.empty() ? "" : ", ") + n;
        report.fail("reader library " + path.string() + " lacks the entry points " + names, fix);
        return;
    }
    report.pass("reader library " + path.string() + " loads with every entry point");
}

void checkFolders(Report& report) {
    // The log folder is checked at its fixed place. RWLLOG is checked too only when it is set and
    // resolves to another host folder, so a value naming the same folder is not checked twice.
    checkFolder(report, "log folder", std::string(folders::kActivityLogFolder), "(always C:\\DOV\\Log)");
    const std::string configuredLog = whole(setting::kZanPos, setting::kRwlLog);
    if (!configuredLog.empty() && Paths::toHost(configuredLog) != Paths::toHost(folders::kActivityLogFolder))
        checkFolder(report, "RWLLOG", configuredLog, "[ZAN_POS] RWLLOG");
    checkFolder(report, "upload folder", whole(setting::kOctopusFile, setting::kRwlUpload),
                "[OCTOPUS_FILE] RWLUPLOAD");
    checkFolder(report, "download folder", whole(setting::kOctopusFile, setting::kRwlDownload),
                "[OCTOPUS_FILE] RWLDOWNLOAD");
}

void checkSettingLengths(Report& report) {
    const std::pair<std::string_view, std::string_view> folderSettings[] = {
        {setting::kOctopusFile, setting::kRwlRoot},     {setting::kOctopusFile, setting::kRwlAR},
        {setting::kOctopusFile, setting::kRwlAR2},      {setting::kOctopusFile, setting::kRwlUpload},
        {setting::kOctopusFile, setting::kRwlDownload}, {setting::kOctopusFile, setting::kRwlImage},
        {setting::kZanPos, setting::kRwlLog},           {setting::kZanPos, setting::kRwlRavide},
        {habitra::kSection, habitra::kImagePath}};
    bool allFit = true;
    // Each setting that is too long gives its own failure, with its length and the part the
    // component keeps. The pass line appears only when none is too long.
    for (const auto& [section, key] : folderSettings) {
        const std::string value = whole(section, key);
        if (characters(value) <= kComponentLimit) continue;
        allFit = false;
        report.fail("[" + std::string(section) + "] " + std::string(key) + " is " +
                        std::to_string(characters(value)) + " characters long; the component reads only the first " +
                        std::to_string(kComponentLimit) + ": " + value.substr(0, kComponentLimit),
                    "use a shorter folder (a symbolic link to a short path serves)");
    }
    if (allFit) report.pass("folder settings fit in " + std::to_string(kComponentLimit) + " characters");
}

void checkPrinter(Report& report) {
    std::string name;
    // A missing printer name is one failure, and none of the kinds below is tried.
    try {
        name = platform::defaultPrinterName();
    } catch (const std::exception& e) {
        report.fail(std::string("no printer: ") + e.what(),
                    "set [PRINTER] Name in setting.ini (a CUPS queue, socket://host:port, a /dev/ path or a folder)");
        return;
    }
    try {
        const platform::PrinterTarget target = platform::parsePrinterName(name);
        using Kind = platform::PrinterTarget::Kind;
        struct stat st {};
        switch (target.kind) {
            // A network printer passes on its address alone; no connection is made.
            case Kind::NetworkDevice:
                report.pass("printer " + name + " is a network printer at " + target.host + ":" + target.port);
                break;
            case Kind::LocalDevice:
                // A device path passes only when it exists and is a character device.
                report.check(::stat(target.path.c_str(), &st) == 0 && S_ISCHR(st.st_mode),
                             "printer " + name + " is a device",
                             "printer " + name + " is not a device (no such character device)",
                             "connect the printer, or set [PRINTER] Name to its device (ls /dev/usb/lp* /dev/ttyUSB*)");
                break;
            case Kind::Folder:
                report.check(writable(target.path), "printer " + name + " is a writable folder",
                             "printer folder " + name + " is not writable",
                             "give the counter's account write access to " + target.path.string());
                break;
            case Kind::CupsQueue:
                // The CUPS query is bounded by the printer timeout setting. An exception from
                // parsing the name or from any query falls to the catch below.
                report.check(platform::cups::queueExists(name, platform::printerTimeoutSeconds()),
                             "printer " + name + " is a CUPS queue", "CUPS has no queue " + name,
                             "add it (lpadmin -p " + name + " -v URI -E) or set [PRINTER] Name to an existing "
                             "queue (lpstat -p); a folder must exist to be taken as one");
                break;
        }
    } catch (const std::exception& e) {
        report.fail("printer " + name + ": " + e.what(), "set [PRINTER] Name to a printer that answers");
    }
}

void checkFonts(Report& report) {
    const auto missing = platform::uncoveredCharacters(receipt_text::kFontName, receipt_text::charactersInUse());
    if (missing.empty()) {
        report.pass("the fonts draw every character the receipts use");
        return;
    }
    std::string list;
    // At most the first 8 characters are listed, then ", ..."; the count stated is the full number
    // missing.
    for (std::size_t i = 0; i < missing.size() && i < 8; ++i)
        list += (i ? ", " : "") + platform::describeCharacter(missing[i]);
    if (missing.size() > 8) list += ", ...";
    report.fail("no installed font draws " + std::to_string(missing.size()) + " characters of the receipts: " + list,
                "install fonts-liberation2 and fonts-wqy-microhei (Traditional Chinese)");
}

void checkCertificates(Report& report) {
    const std::string ca = whole(setting::kTransfer, setting::kCAFile);
    // With no CAFile set, transfers use the system store, and that counts as a pass.
    if (ca.empty()) {
        report.pass("transfers trust the system's CA store ([TRANSFER] CAFile not set)");
        return;
    }
    const fs::path file = Paths::toHost(ca);
    // A missing or unreadable file leaves text empty, so it fails the same way as a file with no
    // PEM certificate; only the begin marker is looked for.
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    report.check(text.find("-----BEGIN CERTIFICATE-----") != std::string::npos,
                 "CA file " + file.string() + " holds certificates",
                 "CA file " + ca + " (" + file.string() + ") is missing, unreadable or holds no PEM certificate",
                 "point [TRANSFER] CAFile at the PEM file of the servers' certificate authority");
}

// Holds the values of --database, --server, --user and --password-stdin; tokenOnInput says whether
// a password token is read from standard input.
struct DatabaseLoginOptions {
    std::string server, database, user;
    bool tokenOnInput = false;
};

void checkResidents(Report& report, const DatabaseLoginOptions& login) {
    bool configured = false;
    // Any one of the four keys being set makes resident look-ups count as configured. With none
    // set, the item is a note, not a failure.
    for (std::string_view key : {habitra::kImagePath, habitra::kBackend, habitra::kDriver, habitra::kDsn})
        configured = configured || !whole(habitra::kSection, key).empty();
    if (!configured) {
        report.note("resident look-ups: [HABITRA_SETTINGS] not set, not checked");
        return;
    }
    platform::DatabaseOptions options;
    try {
        // Backend options that cannot be read fail the item and end the resident checks.
        options = habitra::readDatabaseOptions();
        report.pass("[HABITRA_SETTINGS] names a usable backend");
    } catch (const std::exception& e) {
        report.fail(std::string("[HABITRA_SETTINGS]: ") + e.what(), "set Backend to SQLite or ODBC");
        return;
    }
    checkFolder(report, "photo folder", whole(habitra::kSection, habitra::kImagePath), "[HABITRA_SETTINGS] ImagePath");
    // Without --database, opening is skipped with a note, so no failure is recorded for it.
    if (login.database.empty()) {
        report.note("resident database: give --database (and --server, --user) to try opening it");
        return;
    }
    platform::DatabaseLogin credentials{login.server, login.database, login.user, {}};
    // Without --password-stdin the password stays empty. With it, a token that does not decrypt
    // with the access key fails before any connection is tried.
    if (login.tokenOnInput) {
        Secret token;
        readSecret("password token", false, token);
        const auto password = platform::AccessSecrets::decrypt(token.text);
        if (!password) {
            report.fail("resident database: the password token does not decrypt with the access key",
                        "make the token with: zanpos token encrypt");
            return;
        }
        credentials.password = *password;
    }
    try {
        // Any exception from opening becomes a failure. The pass line shows the connection through
        // diagnosticConnectionString.
        platform::openDatabase(options, credentials);
        report.pass("resident database " + platform::diagnosticConnectionString(credentials) + " opens");
    } catch (const std::exception& e) {
        report.fail(std::string("resident database does not open: ") + e.what(),
                    "check the server, database and login given, and Driver/DSN/Port of [HABITRA_SETTINGS]");
    }
}

class CheckCommand final : public Command {
public:
    CheckCommand() : Command("check", "checks the counter's set-up, item by item, and says how to fix what fails") {
        addUsage("zanpos check [--database NAME [--server HOST] [--user NAME [--password-stdin]]]");
        app_.add_option("--database", login_.database,
                        "also open this resident database (SQLite: the file; a server: its database)");
        app_.add_option("--server", login_.server, "the resident database server");
        app_.add_option("--user", login_.user, "the login on the resident database server");
        // The token is read only when the resident settings are configured and --database is
        // given, because checkResidents returns before it otherwise.
        app_.add_flag("--password-stdin", login_.tokenOnInput,
                      "read the login's password token from standard input");
        app_.footer("Exit status 0 when every item holds, 1 otherwise.");
    }

    // Every check runs in this order even after a failure, so one run lists all problems. The exit
    // status is 1 when any item failed; notes alone leave it 0.
    int run() override {
        Report report;
        checkDriveAndSettings(report);
        checkAccess(report);
        checkReaderLibrary(report);
        checkFolders(report);
        checkSettingLengths(report);
        checkPrinter(report);
        checkFonts(report);
        checkCertificates(report);
        checkResidents(report, login_);
        return report.failed() ? 1 : 0;
    }

private:
    DatabaseLoginOptions login_;
};

}  // namespace

std::unique_ptr<Command> makeCheckCommand() { return std::make_unique<CheckCommand>(); }

}  // namespace zan_pos::cli

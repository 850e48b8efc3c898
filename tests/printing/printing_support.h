#pragma once

// What the printing tests share: running the PDF tools, a loopback listener
// that plays a raw printer, and a private CUPS scheduler.

#include <condition_variable>
#include <termios.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"

namespace zan_pos::test {

struct ToolResult {
    int exitCode = -1;
    std::string out;
};

// Runs a program found on PATH and returns its exit code and standard output.
ToolResult runTool(const std::vector<std::string>& argv);

// The lines pdftotext -layout reads from a PDF, blanks at the ends removed,
// runs of blanks inside squeezed to one, empty lines dropped.
std::vector<std::string> pdfLines(const std::filesystem::path& pdf);
// pdffonts: each font's name and whether it is embedded.
struct PdfFont {
    std::string name;
    bool embedded = false;
};
std::vector<PdfFont> pdfFonts(const std::filesystem::path& pdf);

// A fresh temporary folder removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The regular files in it, sorted by name.
    std::vector<std::filesystem::path> files() const;

private:
    std::filesystem::path path_;
};

// A TCP listener on a free loopback port: every connection's bytes until the
// peer closes become one received job. Like a thermal printer it answers the
// real-time status requests (DLE EOT n) that come before a job, by default
// with "ready"; they are kept apart from the job's bytes.
class JobListener {
public:
    JobListener();
    ~JobListener();
    JobListener(const JobListener&) = delete;
    JobListener& operator=(const JobListener&) = delete;

    int port() const { return port_; }
    std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    // Waits until `count` jobs have arrived (at most `seconds`); returns all received so far.
    std::vector<std::string> waitForJobs(std::size_t count, int seconds = 30);

    // The byte answered to DLE EOT n from now on.
    void answerStatus(int n, unsigned char status);
    // No answer to any status request, like a printer without a back channel.
    void stayQuiet();
    // The n of every status request received, in order.
    std::vector<int> statusRequests();

private:
    void serve();
    // Answers the status requests at the front of `pending`; false while the
    // front may still be the start of one.
    bool takeStatusRequests(int fd, std::string& pending);

    int listenFd_ = -1;
    int port_ = 0;
    int wakeFd_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> jobs_;
    std::map<int, unsigned char> statusAnswers_ = {{1, 0x16}, {2, 0x12}, {3, 0x12}, {4, 0x12}};
    std::vector<int> statusRequests_;
    std::thread thread_;
};

// A serial thermal printer on a pseudo-terminal: the system opens its
// terminal side by name (a character device under /dev/pts) and this side
// reads what arrives, answering status requests (DLE EOT n) that come before
// a job, by default with "ready".
class PtyPrinter {
public:
    PtyPrinter();
    ~PtyPrinter();
    PtyPrinter(const PtyPrinter&) = delete;
    PtyPrinter& operator=(const PtyPrinter&) = delete;

    const std::string& devicePath() const { return path_; }
    // The line settings as the terminal holds them now.
    struct termios lineSettings() const;
    void answerStatus(int n, unsigned char status);
    void stayQuiet();
    std::vector<int> statusRequests();
    // Waits until at least `size` job bytes arrived (at most `seconds`); returns them all.
    std::string waitForBytes(std::size_t size, int seconds = 30);
    // Waits until `count` receipts, each ending in a cut, arrived; returns all bytes.
    std::string waitForReceipts(std::size_t count, int seconds = 30);

private:
    void serve();

    int master_ = -1;
    int slave_ = -1;
    int wakeFd_[2] = {-1, -1};
    std::string path_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string bytes_;
    std::string pending_;
    std::map<int, unsigned char> statusAnswers_ = {{1, 0x16}, {2, 0x12}, {3, 0x12}, {4, 0x12}};
    std::vector<int> statusRequests_;
    std::thread thread_;
};

// A private cupsd for one test: its own configuration, spool, log and
// socket in a temporary folder, reached through CUPS_SERVER while it lives.
class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // A raw queue whose device is `deviceUri`; the default destination when asked.
    void addQueue(const std::string& name, const std::string& deviceUri, bool makeDefault = false);
    // A queue with the generic PDF printer driver of cups-filters: jobs reach
    // the device as PDF.
    void addPdfDriverQueue(const std::string& name, const std::string& deviceUri);
    // The titles of the queue's jobs, completed ones included.
    std::vector<std::string> jobTitles(const std::string& queue);
    std::string socketPath() const { return (root_.path() / "cups.sock").string(); }

private:
    TempFolder root_;
    int pid_ = -1;
    ScopedEnv server_{"CUPS_SERVER"};  // the clients' way to this scheduler
};

}  // namespace zan_pos::test

#pragma once

// What the printing tests share: running the PDF tools, a loopback listener
// that plays a raw printer, and a private CUPS scheduler.

#include <condition_variable>
#include <filesystem>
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
// peer closes become one received job.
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

private:
    void serve();

    int listenFd_ = -1;
    int port_ = 0;
    int wakeFd_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> jobs_;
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
    // The titles of the queue's jobs, completed ones included.
    std::vector<std::string> jobTitles(const std::string& queue);
    std::string socketPath() const { return (root_.path() / "cups.sock").string(); }

private:
    TempFolder root_;
    int pid_ = -1;
    ScopedEnv server_{"CUPS_SERVER"};  // the clients' way to this scheduler
};

}  // namespace zan_pos::test

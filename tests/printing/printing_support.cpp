/*
 * Test helpers for the printing tests. runTool starts an external program and captures its
 * standard output; pdfLines and pdfFonts use it to turn poppler's output into comparable text
 * lines and a font list. TempFolder owns a temporary directory for its lifetime. JobListener
 * accepts loopback connections on a background thread and stores each connection's bytes as one
 * job, shared with waitForJobs under a mutex. PrivateCups builds a scheduler configuration inside
 * its own TempFolder, starts cupsd, waits until lpstat reports it running, and then drives it with
 * lpadmin and ipptool through runTool.
 */
#include "printing/printing_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace zan_pos::test {

namespace {

// Collapses each run of spaces to one and drops leading and trailing spaces, leaving tabs
// untouched; for example "  a   b " becomes "a b".
std::string squeeze(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Throws when the file cannot be opened or the write fails, so a missing configuration shows up
// where it is written.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& args) {
    // argv needs mutable char pointers, so the strings are copied into store, which outlives the
    // spawn.
    std::vector<std::string> store(args);
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // Both ends are close-on-exec; dup2 onto descriptor 1 gives the child a copy without that
    // flag, so stdout is its only handle on the pipe.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    // The program is looked up in PATH. Its stderr is inherited and not captured.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(rc));
    }
    ToolResult result;
    char buffer[8192];
    // Reads until end of file; EINTR is retried, and any other error just stops reading with what
    // was collected so far.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports 128 plus the signal number, as a shell does; SIGKILL (9)
    // gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::vector<std::string> pdfLines(const fs::path& pdf) {
    // -layout keeps the columns apart, UTF-8 carries the Chinese text, and "-" sends the text to
    // stdout.
    const ToolResult r = runTool({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"});
    if (r.exitCode != 0) throw std::runtime_error("pdftotext failed on " + pdf.string());
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line, '\n');) {
        // pdftotext ends each page with a form feed, which would otherwise stick to that page's
        // last line.
        if (!line.empty() && line.back() == '\f') line.pop_back();
        std::string s = squeeze(line);
        if (!s.empty() && s.front() == ' ') s.erase(0, 1);
        if (!s.empty()) lines.push_back(s);
    }
    return lines;
}

std::vector<PdfFont> pdfFonts(const fs::path& pdf) {
    const ToolResult r = runTool({"pdffonts", pdf.string()});
    if (r.exitCode != 0) throw std::runtime_error("pdffonts failed on " + pdf.string());
    // name type encoding emb sub uni object ID; the first two lines are headings.
    std::vector<PdfFont> fonts;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // Lines with fewer than seven words, such as trailing blanks, are skipped.
        if (w.size() < 7) continue;
        // From the right: ID, object, uni, sub, emb.
        fonts.push_back(PdfFont{w[0], w[w.size() - 5] == "yes"});
    }
    return fonts;
}

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "zan_pos_print_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the directory, so pattern then holds the
    // real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

// Only regular files are listed, and they are sorted by path so callers see a stable order.
std::vector<fs::path> TempFolder::files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(path_))
        if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

JobListener::JobListener() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname reads
    // back below.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 8) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::pipe2(wakeFd_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(a.sin_port);
    // The thread starts last, once every descriptor it polls is ready.
    thread_ = std::thread([this] { serve(); });
}

JobListener::~JobListener() {
    // A byte on the wake pipe ends serve; the join must come before closing the descriptors serve
    // is still polling.
    const char stop = 'x';
    (void)!::write(wakeFd_[1], &stop, 1);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
}

// Serves one connection at a time. Everything read until the peer closes becomes one job, so a
// connection that sends nothing still adds an empty job.
void JobListener::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop request wins over a pending connection.
        if (fds[1].revents) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string job;
        char buffer[65536];
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
            // Stopping in the middle of a connection drops its partial job.
            if (p[1].revents) {
                ::close(fd);
                return;
            }
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // End of file or a read error ends the job, which keeps the bytes read so far.
            if (n <= 0) break;
            job.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        arrived_.notify_all();
    }
}

// Waits at most the given seconds for at least count jobs, then returns a copy of all jobs so far,
// which can be fewer on timeout; callers check the size.
std::vector<std::string> JobListener::waitForJobs(std::size_t count, int seconds) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(seconds), [&] { return jobs_.size() >= count; });
    return jobs_;
}

PrivateCups::PrivateCups() {
    const fs::path dir = root_.path();
    for (const char* sub : {"spool", "tmp", "cache", "state", "log", "ppd"}) fs::create_directory(dir / sub);
    // The scheduler's helpers run as lp and must reach their folders.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // tmp and spool become world-writable with the sticky bit, like a system temp folder.
    fs::permissions(dir / "tmp", fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(dir / "spool", fs::perms::all | fs::perms::sticky_bit);
    // The scheduler listens only on the private socket, with browsing and the web interface off
    // and every location allowed.
    writeText(dir / "cupsd.conf",
              "Listen " + socketPath() + "\nLogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  JobPrivateValues none\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    const std::string d = dir.string();
    // Every folder the scheduler writes to lies under the temporary root; filters and data come
    // from the system installation.
    writeText(dir / "cups-files.conf", "User lp\nGroup lp\nServerRoot " + d + "\nRequestRoot " + d +
                                           "/spool\nTempDir " + d + "/tmp\nCacheDir " + d + "/cache\nStateDir " +
                                           d + "/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                           "Printcap /dev/null\nAccessLog " + d + "/log/access_log\nErrorLog " +
                                           d + "/log/error_log\nPageLog " + d + "/log/page_log\n");

    const std::string conf = (dir / "cupsd.conf").string(), files = (dir / "cups-files.conf").string();
    std::vector<std::string> store{"/usr/sbin/cupsd", "-f", "-c", conf, "-s", files};
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // An absolute path, so posix_spawn needs no PATH lookup.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start cupsd");
    pid_ = pid;

    server_.set(socketPath());
    // Ready when its socket takes connections.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 50 ms for up to 20 s.
    while (std::chrono::steady_clock::now() < deadline) {
        if (runTool({"lpstat", "-r"}).out.find("is running") != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The destructor does not run for a constructor that throws: stop it here.
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // The scheduler's error log goes into the exception text so a failed start can be diagnosed.
    std::ifstream errorLog(dir / "log" / "error_log");
    const std::string logText((std::istreambuf_iterator<char>(errorLog)), {});
    throw std::runtime_error("the private cupsd did not start within 20 s:\n" + logText);
}

PrivateCups::~PrivateCups() {
    // Only a scheduler that was started is stopped; waitpid then reaps it, retrying on EINTR.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void PrivateCups::addQueue(const std::string& name, const std::string& deviceUri, bool makeDefault) {
    // -E enables the new queue and makes it accept jobs.
    if (runTool({"lpadmin", "-p", name, "-v", deviceUri, "-E"}).exitCode != 0)
        throw std::runtime_error("lpadmin could not add " + name);
    if (makeDefault && runTool({"lpadmin", "-d", name}).exitCode != 0)
        throw std::runtime_error("lpadmin could not make " + name + " the default");
}

std::vector<std::string> PrivateCups::jobTitles(const std::string& queue) {
    const fs::path test = root_.path() / "get-jobs.test";
    writeText(test,
              "{\n  OPERATION Get-Jobs\n  GROUP operation-attributes-tag\n"
              "  ATTR charset attributes-charset utf-8\n  ATTR naturalLanguage attributes-natural-language en\n"
              "  ATTR uri printer-uri $uri\n  ATTR keyword which-jobs all\n"
              "  ATTR keyword requested-attributes job-name\n  STATUS successful-ok\n  DISPLAY job-name\n}\n");
    // The scheduler's own socket, its path encoded as the host name.
    std::string host;
    // Each "/" in the socket path becomes "%2F", so the whole path can stand as the host of the
    // URI.
    for (char c : socketPath()) host += c == '/' ? std::string("%2F") : std::string(1, c);
    const std::string uri = "ipp://" + host + "/printers/" + queue;
    // -c prints the results as CSV: a heading line, then one job name per line. The exit code is
    // not checked, so a failed request yields no titles.
    const ToolResult r = runTool({"ipptool", "-c", uri, test.string()});
    std::vector<std::string> titles;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line))
        if (!line.empty()) titles.push_back(line);
    return titles;
}

}  // namespace zan_pos::test

/*
 * Starts a throwaway PostgreSQL server for one test and removes it afterwards. The constructor
 * finds the newest installed server programs, makes a temporary base folder and a password built
 * from the process id, and calls start. start runs initdb, then pg_ctl on a free loopback port
 * with its socket in the base folder, then creates the database and loads the sample data. sql
 * sends one statement through psql over that socket. stop, called by the destructor and after a
 * failed start, stops the server and deletes the folder; running_ and asPostgresUser_ tell it
 * whether to run pg_ctl and as whom.
 */
#include "residents/postgres_server.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "residents/residents_fixture.h"

namespace zan_pos::test {

namespace fs = std::filesystem;

namespace {

// The newest installed server's programs.
fs::path serverBinaries() {
    // Keeps the greatest path, compared as path text, among version folders holding bin/initdb.
    // The error code keeps a missing parent folder from throwing, which leaves best empty.
    fs::path best;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(entry.path() / "bin/initdb") && entry.path() > best) best = entry.path();
    if (best.empty()) throw std::runtime_error("no PostgreSQL server under /usr/lib/postgresql (scripts/install-deps)");
    return best / "bin";
}

// Binding port 0 lets the kernel choose a port, which is read back before the socket is closed.
// The port is free at that moment but not reserved.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot find a free port");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A missing log reads as empty text.
std::string readLog(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

PostgresServer::PostgresServer() : binaries_(serverBinaries()) {
    std::string pattern = (fs::temp_directory_path() / "zan_pos_pg_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the writable buffer from data().
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    base_ = pattern;
    password_ = "pg-" + std::to_string(::getpid()) + "-secret";
    try {
        start();
    } catch (...) {
        stop();
        throw;
    }
}

void PostgresServer::start() {
    // When running as root, the server programs run through runuser as "postgres", and that user
    // must own the base folder to create the data and socket there.
    asPostgresUser_ = ::geteuid() == 0;
    std::vector<std::string> as;
    if (asPostgresUser_) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw) throw std::runtime_error("running as root, but there is no user postgres to run the server");
        if (::chown(base_.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("cannot chown " + base_.string());
        as = {"runuser", "-u", "postgres", "--"};
    }
    const fs::path pwfile = base_ / "pwfile";
    {
        // The inner block closes the stream, so the password is on disk before permissions are
        // changed and initdb reads the file.
        std::ofstream(pwfile) << password_ << "\n";
    }
    fs::permissions(pwfile, fs::perms::owner_read | fs::perms::owner_write);
    if (asPostgresUser_) {
        const passwd* pw = ::getpwnam("postgres");
        if (::chown(pwfile.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("cannot chown the pwfile");
    }

    auto server = [&](std::vector<std::string> argv) {
        std::vector<std::string> full = as;
        full.insert(full.end(), argv.begin(), argv.end());
        return runCommand(full);
    };
    const CommandResult init = server({(binaries_ / "initdb").string(), "-D", (base_ / "data").string(), "-U", kUser,
                                       "-E", "UTF8", "--locale=C", "--auth-local=trust",
                                       "--auth-host=scram-sha-256", "--pwfile=" + pwfile.string()});
    if (init.exitCode != 0) throw std::runtime_error("initdb failed: " + init.output);

    // A port found free may be taken before the server binds it: try again.
    std::string lastLog;
    // Each of up to five attempts takes a new port; lastLog keeps only the last attempt's output
    // and log.
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
        port_ = freePort();
        const CommandResult started =
            server({(binaries_ / "pg_ctl").string(), "-D", (base_ / "data").string(), "-l", (base_ / "log").string(),
                    "-w", "-t", "60", "-o",
                    "-p " + std::to_string(port_) + " -k " + base_.string() +
                        " -c listen_addresses=127.0.0.1 -c fsync=off",
                    "start"});
        running_ = started.exitCode == 0;
        if (!running_) lastLog = started.output + readLog(base_ / "log");
    }
    if (!running_) throw std::runtime_error("the PostgreSQL test server did not start: " + lastLog);

    // The -h value is the socket folder, so psql connects through the trusted local socket as
    // kUser.
    const CommandResult created = runCommand({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", base_.string(), "-p",
                                              std::to_string(port_), "-U", kUser, "-d", "postgres", "-c",
                                              std::string("CREATE DATABASE ") + kDatabase});
    if (created.exitCode != 0) throw std::runtime_error("CREATE DATABASE failed: " + created.output);
    const CommandResult loaded =
        runCommand({(sampleDataDir() / "build-postgresql").string(), "-h", base_.string(), "-p", std::to_string(port_),
                    "-U", kUser, "-d", kDatabase});
    if (loaded.exitCode != 0) throw std::runtime_error("build-postgresql failed: " + loaded.output);
}

void PostgresServer::sql(const std::string& statement) const {
    // -X skips any psqlrc, and ON_ERROR_STOP makes a failing statement exit non-zero so it throws
    // here.
    const CommandResult r = runCommand({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", base_.string(), "-p",
                                        std::to_string(port_), "-U", kUser, "-d", kDatabase, "-c", statement});
    if (r.exitCode != 0) throw std::runtime_error("psql failed: " + r.output);
}

PostgresServer::~PostgresServer() { stop(); }

void PostgresServer::stop() noexcept {
    if (running_) {
        std::vector<std::string> argv;
        if (asPostgresUser_) argv = {"runuser", "-u", "postgres", "--"};
        // "-m immediate" stops without waiting for clients. Failures are ignored because stop must
        // not throw.
        for (const std::string& a : {(binaries_ / "pg_ctl").string(), std::string("-D"), (base_ / "data").string(),
                                     std::string("-m"), std::string("immediate"), std::string("-w"), std::string("stop")})
            argv.push_back(a);
        try {
            runCommand(argv);
        } catch (...) {
        }
        running_ = false;
    }
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
    // Clearing base_ makes a second call do nothing.
    base_.clear();
}

}  // namespace zan_pos::test

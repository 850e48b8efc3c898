// The SQL Server connection through the FreeTDS driver, against listeners of
// the test: what the driver is given decides where it connects, and no
// value may change that.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/database.h"
#include "support/test_environment.h"

namespace zan_pos {
namespace {

namespace fs = std::filesystem;

// Accepts connections on a loopback port and keeps the first byte each one
// sent (a TDS pre-login packet starts with 0x12); answers nothing.
class RecordingListener {
public:
    // Binding port 0 lets the system choose a free loopback port, which getsockname then reports;
    // any failing step throws, and the thread starts only once the port is known.
    RecordingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // stop_ is checked at least every 50 ms, so the join waits at most that long plus up to 5 s
    // for a connection still being read.
    ~RecordingListener() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    // A copy taken under the lock, since the listener thread appends while tests read.
    std::vector<int> firstBytes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return firstBytes_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            unsigned char byte = 0;
            pollfd in{c, POLLIN, 0};
            // -1 is recorded when nothing arrives within 5 s or the peer closes before sending a
            // byte.
            const bool got = ::poll(&in, 1, 5000) > 0 && ::recv(c, &byte, 1, 0) == 1;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                firstBytes_.push_back(got ? byte : -1);
            }
            ::close(c);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<int> firstBytes_;
    std::thread thread_;
};

class FreeTdsConnection : public ::testing::Test {
protected:
    // Every attempt is pointed at the configured listener's port; the 2 s timeout ends each one
    // quickly, as the listener never answers.
    platform::DatabaseOptions options() const {
        platform::DatabaseOptions o;
        o.backend = platform::DatabaseBackend::Odbc;
        o.odbcDriver = "FreeTDS";
        o.port = std::to_string(configured.port());
        o.connectTimeout = std::chrono::seconds(2);
        return o;
    }
    // The error of a connection attempt ("" if it connected).
    std::string connect(const platform::DatabaseLogin& login) const {
        try {
            platform::openDatabase(options(), login);
        } catch (const platform::DatabaseError& e) {
            return e.what();
        }
        return {};
    }

    test::TestEnvironment env;
    RecordingListener configured;
    RecordingListener elsewhere;
};

TEST_F(FreeTdsConnection, ThePlainLoginReachesTheConfiguredPort) {
    // The attempt fails, but its pre-login must have reached the configured port and nothing else.
    EXPECT_FALSE(connect({"127.0.0.1", "habitra", "posuser", "pw"}).empty());
    const auto bytes = configured.firstBytes();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.front(), 0x12);  // a TDS pre-login
    EXPECT_TRUE(elsewhere.firstBytes().empty());
}

TEST_F(FreeTdsConnection, NoValueAddsAnAttribute) {
    const fs::path dump = env.drive.root() / "tds-trace.txt";
    const std::string port = std::to_string(elsewhere.port());
    const struct {
        const char* what;
        platform::DatabaseLogin login;
        bool refused;  // before connecting, with a clear error
    } cases[] = {
        {"a user that ends its braces", {"127.0.0.1", "habitra", "posuser};PORT=" + port + ";X={", "pw"}, true},
        {"a password that ends its braces", {"127.0.0.1", "habitra", "posuser", "pw};PORT=" + port + ";X={"}, true},
        {"a database naming a trace file",
         {"127.0.0.1", "x};DUMPFILE=" + dump.string() + ";Y={", "posuser", "pw"},
         true},
        {"a database with attributes in it", {"127.0.0.1", "db;PORT=" + port + ";DUMPFILE=" + dump.string(), "u", "pw"},
         false},
        {"a user with braces and semicolons", {"127.0.0.1", "habitra", "{a;PORT=" + port, "pw"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = configured.firstBytes().size();
        const std::string error = connect(c.login);
        ASSERT_FALSE(error.empty());
        if (c.refused) {
            EXPECT_NE(error.find("cannot take in a connection string"), std::string::npos) << error;
            EXPECT_EQ(configured.firstBytes().size(), before);
        } else {
            EXPECT_GT(configured.firstBytes().size(), before);
        }
        // No error text may repeat the password, whatever the case.
        EXPECT_EQ(error.find(c.login.password), std::string::npos) << error;
    }
    // No value's PORT may divert a connection, and no DUMPFILE may create a trace file.
    EXPECT_TRUE(elsewhere.firstBytes().empty());
    EXPECT_FALSE(fs::exists(dump));
}

}  // namespace
}  // namespace zan_pos

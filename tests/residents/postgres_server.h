#pragma once

// A private PostgreSQL server for one test: initdb into a temporary folder,
// its own port on 127.0.0.1 and its own socket folder, the sample resident
// database loaded. Run as the unprivileged user "postgres" when the tests
// run as root (the server refuses root). Stopped and removed when the object
// goes, whatever the test did.

#include <filesystem>
#include <string>

namespace zan_pos::test {

class PostgresServer {
public:
    // Throws std::runtime_error, with the server's own words, when it cannot
    // be started: the tests then fail rather than skip.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    int port() const { return port_; }
    static constexpr const char* kUser = "habitra";
    static constexpr const char* kDatabase = "habitra";
    const std::string& password() const { return password_; }

    // Runs SQL as the superuser on the sample database; throws on failure.
    void sql(const std::string& statement) const;

private:
    void start();
    void stop() noexcept;

    std::filesystem::path base_;
    std::filesystem::path binaries_;
    std::string password_;
    int port_ = 0;
    bool running_ = false;
    bool asPostgresUser_ = false;
};

}  // namespace zan_pos::test

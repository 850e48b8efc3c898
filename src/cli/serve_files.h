#pragma once

// The files of a running `zanpos serve`: its token, kept across restarts of
// the same installation, and the lock that keeps a second bridge off the
// same token file and names the one that runs.

#include <filesystem>
#include <string>

namespace zan_pos::cli {

// The token kept in `file`; empty when there is no such file. Throws
// std::runtime_error when the file is not the owner's alone or holds no
// token.
std::string readKeptToken(const std::filesystem::path& file);
// Writes `token` to `file` (mode 0600 from the start), replacing it whole.
void keepToken(const std::filesystem::path& file, const std::string& token);

class InstanceLock {
public:
    // Takes "<token file>.lock"; throws std::runtime_error naming the bridge
    // that holds it.
    explicit InstanceLock(const std::filesystem::path& tokenFile);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Records who holds it: this process and its address.
    void describe(const std::string& address);

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

}  // namespace zan_pos::cli

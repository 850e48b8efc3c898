#pragma once

#include <optional>
#include <string>

namespace zan_pos::test {

// Sets or clears one environment variable for the lifetime of the object; the
// value it had before comes back afterwards, whether the test passed or not.
class ScopedEnv {
public:
    explicit ScopedEnv(std::string name);
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& value) const;
    void clear() const;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace zan_pos::test

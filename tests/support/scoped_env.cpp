/*
 * Saves the variable's value at construction, or notes that it was unset. `set` and `clear` change
 * the variable in this process's environment. The destructor puts the saved value back, or unsets
 * the variable if it was unset before.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace zan_pos::test {

ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)) {
    // `previous_` stays empty when the variable was unset, and the destructor then unsets it
    // instead of restoring it.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
}

// The saved value is taken first by the delegated constructor, so the value set here is never the
// one restored.
ScopedEnv::ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name)) { set(value); }

ScopedEnv::~ScopedEnv() {
    if (previous_) ::setenv(name_.c_str(), previous_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

void ScopedEnv::set(const std::string& value) const { ::setenv(name_.c_str(), value.c_str(), 1); }

void ScopedEnv::clear() const { ::unsetenv(name_.c_str()); }

}  // namespace zan_pos::test

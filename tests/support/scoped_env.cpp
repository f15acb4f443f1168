/*
 * Remembers the variable's earlier value on construction and puts it back on destruction.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace Test {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name))
        saved_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    // A variable that was absent before is removed again rather than set empty.
    if (saved_)
        setenv(name_.c_str(), saved_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace Test

#pragma once
// Sets or removes an environment variable for the life of the object and then restores what it was,
// so a test leaves the process's environment as it found it.

#include <optional>
#include <string>

namespace Test {

class ScopedEnv {
public:
    // A null value removes the variable.
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

} // namespace Test

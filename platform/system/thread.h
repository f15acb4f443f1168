#pragma once
// Properties of the calling thread and dynamic libraries.

#include <string>

namespace Platform {

// Names the calling thread for debuggers and ps (the system keeps the first 15 bytes).
void setCurrentThreadName(const char* name);

// Sets the calling thread's priority from the program's priority numbers (-15 idle, -2 lowest,
// -1 below normal, 0 normal, 1 above normal, 2 highest, 15 time critical) as a nice value of this
// thread. Returns false with errno set on failure (EINVAL for another number, EACCES/EPERM when
// raising the priority is not allowed); the thread keeps running at its old priority.
bool setCurrentThreadPriority(int priority);
// The nice value used for a priority number; false for a number that has none.
bool niceForPriority(int priority, int& nice);

// A shared object opened with RTLD_NOW | RTLD_LOCAL, closed when destroyed. Not thread-safe per
// object; different objects may be used from different threads.
class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;

    // Opens path (closing what was open). False on failure; errorText() tells why.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // The address of an exported symbol, null when missing (errorText() tells why).
    void* symbol(const char* name);
    const std::string& errorText() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace Platform

#pragma once
// The calls into foreign code (plug-ins) in progress now, on every thread. Nothing in the process can
// interrupt such a call: a thread that waits for another one (the UI thread for the edit lock, the
// shutdown for a render worker) that may be inside one bears with it for a while, then gives up and
// names the plug-in instead of waiting for ever.
//
// Threads: a scope begins and ends on the thread that calls the foreign code; the rest from any thread.

#include <chrono>
#include <string>
#include <thread>

namespace System {

// Records one call for its lifetime. name (the plug-in's) must outlive the scope; null reads as empty.
class ForeignCallScope {
public:
    explicit ForeignCallScope(const wchar_t* name);
    ~ForeignCallScope();
    ForeignCallScope(const ForeignCallScope&) = delete;
    ForeignCallScope& operator=(const ForeignCallScope&) = delete;

    const wchar_t* name() const { return name_; }
    std::thread::id thread() const { return thread_; }
    std::chrono::steady_clock::time_point start() const { return start_; }

private:
    const wchar_t* name_;
    std::thread::id thread_;
    std::chrono::steady_clock::time_point start_;
};

// How long a waiter bears with one foreign call: 2 seconds. Tests shorten it and put it back.
std::chrono::milliseconds foreignCallPatience();
void setForeignCallPatience(std::chrono::milliseconds patience);

// For a waiter: true when the oldest call in progress on another thread than the caller's has run
// for the patience; name (optional) then receives its plug-in's name.
bool foreignCallOverdue(std::wstring* name = nullptr);

} // namespace System

/*
 * Keeps, under callsMutex, a list of the live ForeignCallScope objects in the order they began.
 * The constructor appends itself and the destructor removes itself. foreignCallOverdue skips the
 * caller's own calls and measures the first remaining entry against the stored patience.
 */
#include "core/foreign_calls.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace System {

namespace {

std::mutex callsMutex;
// In the order the calls began: the first one on another thread is the oldest.
std::vector<const ForeignCallScope*>& calls() {
    static std::vector<const ForeignCallScope*> list;
    return list;
}

// Kept as a count of milliseconds in an atomic, so any thread may read or change it.
std::atomic<int64_t> patienceMs{2000};

} // namespace

ForeignCallScope::ForeignCallScope(const wchar_t* name)
    : name_(name ? name : L""), thread_(std::this_thread::get_id()),
      start_(std::chrono::steady_clock::now()) {
    std::lock_guard lock(callsMutex);
    calls().push_back(this);
}

ForeignCallScope::~ForeignCallScope() {
    std::lock_guard lock(callsMutex);
    auto& list = calls();
    // Each scope removes exactly its own pointer, which its constructor added.
    list.erase(std::find(list.begin(), list.end(), this));
}

std::chrono::milliseconds foreignCallPatience() { return std::chrono::milliseconds(patienceMs.load()); }

void setForeignCallPatience(std::chrono::milliseconds patience) { patienceMs.store(patience.count()); }

bool foreignCallOverdue(std::wstring* name) {
    const auto now = std::chrono::steady_clock::now();
    const auto self = std::this_thread::get_id();
    std::lock_guard lock(callsMutex);
    for (const ForeignCallScope* call : calls()) {
        if (call->thread() == self)
            continue;
        // The calls were added in start order on a steady clock, so when the oldest call from
        // another thread is within the patience, no later one can be overdue.
        if (now - call->start() < foreignCallPatience())
            return false;
        if (name)
            *name = call->name();
        return true;
    }
    return false;
}

} // namespace System

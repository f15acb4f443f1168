/*
 * Implements a phase-fair reader-writer lock on one mutex and two condition variables. Writers
 * queue in waitingWriters_ and enter only when no writer, reader or admitted reader remains.
 * Readers wait while a writer holds the lock or queues for it. Each writer's unlock opens a reader
 * phase by recording the readers then waiting as admitted_. A thread-local table counts each
 * thread's shared holds per lock, so nested shared locks skip the queue and same-thread misuse is
 * caught.
 */
#include "edit/edit_lock.h"

#include "core/exception.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Edit {

namespace {

// The shared holds of this thread, per lock (a thread holds few locks; tests make several services).
std::vector<std::pair<const EditLock*, int>>& sharedHolds() {
    // One entry per lock this thread holds shared, with its nesting count; being thread_local, it
    // is read without mutex_.
    thread_local std::vector<std::pair<const EditLock*, int>> holds;
    return holds;
}

int& sharedHoldsOf(const EditLock* lock) {
    auto& holds = sharedHolds();
    for (auto& [owner, count] : holds)
        if (owner == lock)
            return count;
    return holds.emplace_back(lock, 0).second;
}

// Lowers the count and removes the entry at zero, so heldSharedByThisThread answers false after
// the last unlock_shared; a lock with no entry is ignored.
void dropShared(const EditLock* lock) {
    auto& holds = sharedHolds();
    auto it = std::find_if(holds.begin(), holds.end(), [lock](const auto& h) { return h.first == lock; });
    if (it != holds.end() && --it->second <= 0)
        holds.erase(it);
}

} // namespace

bool EditLock::heldSharedByThisThread() const {
    for (const auto& [owner, count] : sharedHolds())
        if (owner == this)
            return count > 0;
    return false;
}

bool EditLock::heldExclusiveByThisThread() const {
    std::lock_guard guard(mutex_);
    return writer_ && writerThread_ == std::this_thread::get_id();
}

void EditLock::addWaitingWriter(int delta) {
    waitingWriters_ += delta;
    writerWaiting_.store(waitingWriters_ > 0, std::memory_order_release);
}

void EditLock::lock() {
    // Checked before mutex_ is taken, since heldExclusiveByThisThread locks the same non-recursive
    // mutex.
    if (heldSharedByThisThread() || heldExclusiveByThisThread())
        throw System::makeException("Edit::EditLock::lock", "edit lock already held by this thread.");
    std::unique_lock guard(mutex_);
    // Counting as waiting before the wait is what keeps new readers in lock_shared from starting.
    addWaitingWriter(1);
    writerTurn_.wait(guard, [this] { return writerMayEnter(); });
    addWaitingWriter(-1);
    writer_ = true;
    writerThread_ = std::this_thread::get_id();
}

bool EditLock::lock(const std::function<bool()>& giveUp, std::chrono::milliseconds slice) {
    if (heldSharedByThisThread() || heldExclusiveByThisThread())
        throw System::makeException("Edit::EditLock::lock", "edit lock already held by this thread.");
    std::unique_lock guard(mutex_);
    addWaitingWriter(1);
    // Each timed-out slice releases mutex_ while giveUp runs, so readers can still leave
    // meanwhile; if the lock freed during giveUp, the next wait_for finds its predicate true at
    // once and the writer enters instead of giving up.
    while (!writerTurn_.wait_for(guard, slice, [this] { return writerMayEnter(); })) {
        guard.unlock();
        const bool stop = giveUp && giveUp();
        guard.lock();
        if (stop && !writerMayEnter()) {
            addWaitingWriter(-1);
            guard.unlock();
            // The readers held back for this writer go on.
            readerTurn_.notify_all();
            return false;
        }
    }
    addWaitingWriter(-1);
    writer_ = true;
    writerThread_ = std::this_thread::get_id();
    return true;
}

bool EditLock::try_lock() {
    // Neither queues nor counts as a waiting writer, so it can enter while other writers wait; a
    // lock held exclusively fails through writer_.
    if (heldSharedByThisThread())
        return false;
    std::lock_guard guard(mutex_);
    if (!writerMayEnter())
        return false;
    writer_ = true;
    writerThread_ = std::this_thread::get_id();
    return true;
}

void EditLock::unlock() {
    {
        std::lock_guard guard(mutex_);
        writer_ = false;
        writerThread_ = {};
        ++writerEnds_;
        // Every reader that waited through this writer enters before the next writer.
        admitted_ = waitingReaders_;
    }
    // Both sides are woken, but admitted_ keeps writers out. Example: three waiting readers set
    // admitted_ to 3, each entry lowers it, and a writer enters only at 0 with readers_ back at 0.
    readerTurn_.notify_all();
    writerTurn_.notify_all();
}

void EditLock::lock_shared() {
    if (heldExclusiveByThisThread())
        throw System::makeException("Edit::EditLock::lock_shared", "edit lock already held by this thread.");
    const bool nested = heldSharedByThisThread();
    {
        std::unique_lock guard(mutex_);
        if (!nested) {
            const unsigned seen = writerEnds_;
            ++waitingReaders_;
            // Queued writers go first; a writer that ended since this reader began waiting lets it in.
            readerTurn_.wait(guard, [&] { return !writer_ && (waitingWriters_ == 0 || writerEnds_ != seen); });
            --waitingReaders_;
            // Only readers that waited across an unlock use up an admission; one let in with no
            // writer queued leaves admitted_ alone.
            if (writerEnds_ != seen && admitted_ > 0)
                --admitted_;
        }
        ++readers_;
    }
    ++sharedHoldsOf(this);
}

bool EditLock::try_lock_shared() {
    if (heldExclusiveByThisThread())
        return false;
    const bool nested = heldSharedByThisThread();
    {
        std::lock_guard guard(mutex_);
        if (!nested && (writer_ || waitingWriters_ > 0))
            return false;
        ++readers_;
    }
    ++sharedHoldsOf(this);
    return true;
}

void EditLock::unlock_shared() {
    bool last = false;
    {
        std::lock_guard guard(mutex_);
        last = --readers_ == 0;
    }
    dropShared(this);
    // Only the last shared hold across all threads wakes writers, because writerMayEnter needs
    // readers_ at 0.
    if (last)
        writerTurn_.notify_all();
}

int EditLock::waitingWriters() const {
    std::lock_guard guard(mutex_);
    return waitingWriters_;
}

int EditLock::waitingReaders() const {
    std::lock_guard guard(mutex_);
    return waitingReaders_;
}

} // namespace Edit

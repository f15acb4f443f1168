#pragma once
// The edit lock: held exclusively by an update section (UI thread) and shared by read sections (render
// workers, plug-ins, scripts, on any thread). Lockable and shared-lockable, for std::unique_lock and
// std::shared_lock.
//
// Why not std::shared_mutex: on glibc it lets readers in while a writer waits, so render workers whose
// read sections overlap keep an edit waiting for seconds. Here the lock is phase-fair:
// - once a writer waits, no new read section starts: the edit gets the lock as soon as the read
//   sections already open have ended;
// - the readers that waited for a writer all get in when it ends, ahead of the next writer, so a
//   stream of edits cannot starve the render workers either.
//
// Nesting:
// - A thread that already holds the lock shared is let in again without queueing (counted per thread),
//   since the writer it would queue behind waits for this very thread. So a read section opened inside
//   a read section on the same thread cannot deadlock.
// - Across threads it can: a thread that holds a read section and waits for another thread (a render
//   worker waiting for its object workers) must hand that thread the open section's scene; the other
//   thread must not open a read section of its own.
// - Taking the lock exclusively on a thread that holds it in any way, or shared on a thread that holds
//   it exclusively, would wait for itself: lock() and lock_shared() throw instead ("edit lock already
//   held by this thread."), try_lock() and try_lock_shared() fail.
//
// Giving way: a reader that holds the lock for long (a frame render) asks writerWaiting() between
// its steps and ends its section early when an edit waits, so the edit waits for one step, not the
// whole render. An edit that cannot wait for ever (the UI thread) takes the lock with a give-up.
//
// Threads: any. Each unlock must come on the thread that locked.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Edit {

class EditLock {
public:
    EditLock() = default;
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;

    void lock();
    bool try_lock();
    // lock() that gives up (false) when giveUp, asked every slice while it waits (without the
    // lock's own mutex held), says so. It counts as a waiting writer throughout.
    bool lock(const std::function<bool()>& giveUp, std::chrono::milliseconds slice);
    void unlock();

    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

    // This thread holds the lock shared (at least once) or exclusively.
    bool heldSharedByThisThread() const;
    bool heldExclusiveByThisThread() const;

    // Whether a writer waits for the lock now; lock-free, for readers to ask between their steps.
    bool writerWaiting() const { return writerWaiting_.load(std::memory_order_acquire); }

    // For tests: the threads waiting now.
    int waitingWriters() const;
    int waitingReaders() const;

private:
    bool writerMayEnter() const { return !writer_ && readers_ == 0 && admitted_ == 0; }
    // Under mutex_.
    void addWaitingWriter(int delta);

    mutable std::mutex mutex_;
    std::condition_variable readerTurn_;
    std::condition_variable writerTurn_;
    int readers_ = 0;        // shared holds, nested ones included
    int waitingReaders_ = 0;
    int waitingWriters_ = 0;
    std::atomic<bool> writerWaiting_{false}; // waitingWriters_ > 0
    int admitted_ = 0;       // readers that waited through the last writer and have not entered yet
    unsigned writerEnds_ = 0; // raised each time a writer unlocks
    bool writer_ = false;
    std::thread::id writerThread_;
};

} // namespace Edit

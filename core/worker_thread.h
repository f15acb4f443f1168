#pragma once
// A named background thread that runs queued tasks first in, first out. Each task carries an integer
// key so a caller can drop queued requests it no longer needs; an optional bound makes producers
// wait for room; waitTask() waits until everything queued so far has run.
//
// The thread is started by the first task queued, not by the constructor: the program makes a dozen
// workers while it starts, most of which get no work until the user's first render, and each thread
// made then would take turns and its creation from the UI thread.
//
// Threads: addTask, postTask, removeTask and waitTask may be called from any thread; stop() from any
// thread but the worker's own. The queue lock is never held while a task runs. A task's exception is
// logged and the worker goes on. The worker must not be destroyed from its own thread.
// While the UI thread waits for a worker (waitTask, stop), a message the worker's task sends to a
// window fails at once (Platform::UiWaitScope) instead of waiting for the UI thread for ever.

#include "core/sync.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Worker {

class WorkerThread {
public:
    using Task = std::function<void()>;
    // The key of the marker task that waitTask() queues.
    static constexpr int FlushKey = -1;

    // name must outlive the worker (a string literal); it names the thread and its log lines. The
    // thread's priority ("WorkerThreadPriority" of system.conf) is read here, on the making thread:
    // the thread may start when the settings are gone (a task queued as the program ends).
    explicit WorkerThread(const char* name);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Bounds the queue to n tasks (n = 0: unbounded). Call once, before the first task.
    void setMax(int n) { bound_.setMax(n); }

    // Queues the task, starting the thread if it is the first. On a bounded worker first waits for
    // room, as long as it takes. When the worker is stopped (or stops while waiting) the task is
    // destroyed unrun. Throws std::system_error (the task destroyed unrun) when no thread can be
    // started; the next task tries again.
    void addTask(int key, Task&& task);
    // Queues the task at once, beyond the bound, for a producer that must never wait for room (it
    // holds a lock a queued task may need). Such a task gives no room back when it leaves the queue.
    void addTaskNow(int key, Task&& task);
    void postTask(int key, const Task& task);
    // Drops every queued task with this key (a task already running is not affected) and frees
    // their room for waiting producers. Returns how many were dropped.
    int removeTask(int key);
    // Returns when every task queued before the call has run: true. Returns false at once on a
    // stopped worker or when called from the worker's own thread (its marker could never run), and
    // false when the worker stops before the marker ran. A worker whose thread has not started yet
    // has run everything queued: true at once, and the thread stays unstarted.
    bool waitTask();
    // Asked every few milliseconds while one of the waits below lasts: true gives the wait up.
    using GiveUp = std::function<bool()>;
    // waitTask, given up (false) when giveUp says so; the marker then runs later, watched by no one.
    bool waitTask(const GiveUp& giveUp);
    // Lets the running task finish, ends the thread and drops the queued tasks unrun. Returns at
    // once when already stopped. From the worker's own thread it raises std::system_error
    // (resource_deadlock_would_occur) after asking the thread to end. Several threads may stop
    // the worker at once; each returns once the thread has ended.
    void stop();
    // stop, given up (false) when giveUp says so before the running task has ended. No queued task
    // starts any more, but the thread is left to its task and not joined: destroying the worker (or
    // stop()) waits for that task, so a caller that gave up on it ends the process without either.
    bool stop(const GiveUp& giveUp);

    const char* name() const { return name_; }
    bool isRunning() const;
    bool isBusy() const;
    size_t queuedCount() const;
    bool isWorkerThread() const { return std::this_thread::get_id() == workerId_.load(); }
    // Whether the thread has been started (by a task); stays true after stop.
    bool isStarted() const;
    // The worker whose thread calls, or null on any other thread (the UI thread, a plug-in's own).
    static WorkerThread* current();

private:
    struct Entry {
        int key;
        Task task;
        bool holdsRoom = true; // took a count of the bound
    };

    void threadMain();
    bool processTask();
    void push(Entry&& entry);
    // Under lock_, once: makes the thread.
    void startLocked();
    // Clears running_, wakes the thread and closes the bound; whether a thread was started.
    bool askToEnd();

    mutable std::mutex lock_;
    Sync::Event wake_;
    Sync::Event ended_; // set when the thread's function returns
    // Serialises joining: two threads stopping the worker at once both wait for its end.
    std::mutex joinLock_;
    bool joined_ = false; // under joinLock_
    std::thread thread_; // made under lock_ while running_, read by stop after running_ is cleared
    // thread_'s id, kept apart because joining clears thread_'s; empty until the thread starts
    std::atomic<std::thread::id> workerId_{};
    std::deque<Entry> queue_;
    Sync::Semaphore bound_;
    bool running_ = true;
    bool started_ = false; // under lock_
    bool busy_ = false;
    const char* name_;
    const int priority_;
};

} // namespace Worker

/*
 * Tests Worker::WorkerThread, which runs queued tasks on one thread in arrival order. setMax
 * bounds the queue: addTask waits for room, while addTaskNow queues past the bound and takes no
 * room. removeTask drops queued tasks by key, waitTask flushes by queuing a marker, and stop ends
 * the thread. Gate holds a task on the worker so the test can fill the queue meanwhile, and
 * Journal records run order across threads. The thread starts with the first task, carries the
 * worker's name, and takes its priority from the settings that existed when the worker was made.
 * Thread counts come from /proc/self/task.
 */
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/worker_thread.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A door a task waits at until the test opens it (bounded, so a broken worker fails the test).
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            // Setting open_ under the lock means a waiter that checks it cannot miss the notify.
            open_ = true;
        }
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        // The predicate form handles spurious wakeups. It returns false only if the gate stays
        // shut for 30 seconds.
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Run order of tasks, written from the worker thread.
class Journal {
public:
    void add(int value) {
        std::lock_guard lock(mutex_);
        values_.push_back(value);
    }
    std::vector<int> values() {
        std::lock_guard lock(mutex_);
        // Returns a copy, so callers read the values without holding the lock.
        return values_;
    }

private:
    std::mutex mutex_;
    std::vector<int> values_;
};

TEST(WorkerThread, RunsTasksInArrivalOrderAndWaitTaskFlushes) {
    Worker::WorkerThread worker("TestWorker");
    Journal journal;
    Gate gate;
    worker.addTask(0, [&] {
        // Holding the first task keeps all 50 later tasks queued before any of them runs.
        gate.wait();
        journal.add(0);
    });
    for (int i = 1; i <= 50; ++i)
        worker.postTask(i % 3, [&journal, i] { journal.add(i); });
    gate.open();
    // The marker is queued behind all 51 tasks.
    ASSERT_TRUE(worker.waitTask());
    auto values = journal.values();
    ASSERT_EQ(values.size(), 51u) << "waitTask returns only after every earlier task ran";
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(values[i], i);
    EXPECT_TRUE(worker.waitTask()) << "on an idle worker it returns after its own marker";
}

TEST(WorkerThread, RemoveTaskDropsQueuedTasksByKeyAndFreesRoomForWaitingProducers) {
    Worker::WorkerThread worker("BoundedWorker");
    worker.setMax(3);
    Journal journal;
    Gate gate;
    std::atomic<bool> busy{false};
    worker.addTask(0, [&] {
        busy = true;
        gate.wait();
        journal.add(0);
    });
    // Once the first task runs it has left the queue, so the next three fill the bound of 3.
    ASSERT_TRUE(::Test::waitUntil([&] { return busy.load(); }));
    worker.addTask(1, [&] { journal.add(1); });
    worker.addTask(2, [&] { journal.add(2); });
    worker.addTask(1, [&] { journal.add(11); });
    EXPECT_EQ(worker.queuedCount(), 3u);

    std::atomic<int> producersDone{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        producers.emplace_back([&, p] {
            // With the queue full, each producer blocks in addTask.
            worker.addTask(3, [&journal, p] { journal.add(30 + p); });
            ++producersDone;
        });
    }
    // Returns the number dropped: the two key-1 tasks, which frees room for both producers.
    EXPECT_EQ(worker.removeTask(1), 2);
    ASSERT_TRUE(::Test::waitUntil([&] { return producersDone == 2; })) << "removed tasks free their room";
    for (auto& p : producers)
        p.join();
    // The queue holds the key-2 task and both producers' tasks.
    EXPECT_EQ(worker.queuedCount(), 3u);
    gate.open();
    ASSERT_TRUE(worker.waitTask());
    auto values = journal.values();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 2) << "the task with key 2 stays, in its place";
    // The producers raced, so their tasks may come in either order.
    EXPECT_TRUE((values[2] == 30 && values[3] == 31) || (values[2] == 31 && values[3] == 30));
}

TEST(WorkerThread, AddTaskNowQueuesBeyondTheBoundAndTakesNoRoom) {
    Worker::WorkerThread worker("BoundedWorker");
    worker.setMax(2);
    Journal journal;
    Gate first, second;
    std::atomic<bool> busy{false}, holding{false};
    worker.addTask(0, [&] {
        busy = true;
        first.wait();
    });
    ASSERT_TRUE(::Test::waitUntil([&] { return busy.load(); }));
    // Queued while nothing is waiting, but it takes no room. The two addTask calls that follow
    // fill the bound of 2.
    worker.addTaskNow(1, [&] {
        holding = true;
        second.wait();
        journal.add(0);
    });
    worker.addTask(1, [&] { journal.add(1); });
    worker.addTask(1, [&] { journal.add(2); });
    // The queue is full: these go in at once, in order, behind the others.
    worker.addTaskNow(1, [&] { journal.add(3); });
    worker.addTaskNow(2, [&] { journal.add(4); });
    // Five are queued, but only the two from addTask count against the bound.
    EXPECT_EQ(worker.queuedCount(), 5u);
    // Drops only the task that would add 4.
    EXPECT_EQ(worker.removeTask(2), 1);

    // Neither dropping nor running a task added now gives back room: a producer keeps waiting.
    std::atomic<bool> added{false};
    std::thread producer([&] {
        worker.addTask(1, [&] { journal.add(5); });
        added = true;
    });
    // The sleep gives a wrongly released producer time to show up, since a check for "still
    // waiting" has no event to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(added.load()) << "the dropped task freed room";
    first.open();
    ASSERT_TRUE(::Test::waitUntil([&] { return holding.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(added.load()) << "the running task freed room";
    second.open();
    producer.join();
    ASSERT_TRUE(worker.waitTask());
    // 4 was removed. 5 comes last because the producer got room only when the task adding 1 left
    // the queue.
    EXPECT_EQ(journal.values(), (std::vector<int>{0, 1, 2, 3, 5}));
}

TEST(WorkerThread, BoundOfZeroLeavesTheQueueUnbounded) {
    Worker::WorkerThread worker("Unbounded");
    worker.setMax(0);
    Gate gate;
    // The held task keeps the thread busy, so all 100 tasks below have to go into the queue.
    worker.addTask(0, [&] { gate.wait(); });
    for (int i = 0; i < 100; ++i)
        worker.addTask(1, [] {});
    // All 100 went in without a producer waiting while the first task held the thread.
    EXPECT_GE(worker.queuedCount(), 100u) << "no producer waited for room";
    gate.open();
    EXPECT_TRUE(worker.waitTask());
}

TEST(WorkerThread, TaskExceptionIsLoggedOnceAndTheWorkerGoesOn) {
    ::Test::LogRecorder log;
    Worker::WorkerThread worker("TestWorker");
    bool nextRan = false;
    // One thrown value is a std::exception and the other is not. Each is caught and logged, and
    // the next task still runs.
    worker.addTask(0, [] { throw std::runtime_error("broken input"); });
    worker.addTask(0, [] { throw 42; });
    worker.addTask(0, [&] { nextRan = true; });
    ASSERT_TRUE(worker.waitTask());
    EXPECT_TRUE(nextRan);
    auto errors = log.withType("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].tag, "Worker::WorkerThread::processTask");
    // The text is "[name] exception." followed by what() or, for other thrown values, "unknown
    // exception".
    EXPECT_EQ(errors[0].text, "[TestWorker] exception.\nbroken input");
    EXPECT_EQ(errors[1].text, "[TestWorker] exception.\nunknown exception");
}

TEST(WorkerThread, StopFinishesTheRunningTaskAndDropsTheRest) {
    auto worker = std::make_unique<Worker::WorkerThread>("StopWorker");
    Journal journal;
    Gate gate;
    std::atomic<bool> busy{false};
    worker->addTask(0, [&] {
        busy = true;
        gate.wait();
        journal.add(0);
    });
    ASSERT_TRUE(::Test::waitUntil([&] { return busy.load(); }));
    auto dropped = std::make_shared<int>(0);
    worker->addTask(1, [&journal, dropped] { journal.add(1); });
    // stop runs on another thread because it waits for the running task to end.
    std::thread stopper([&] { worker->stop(); });
    // isRunning turns false as soon as stop begins, before the held task has finished.
    ASSERT_TRUE(::Test::waitUntil([&] { return !worker->isRunning(); }));
    gate.open();
    stopper.join();
    EXPECT_EQ(journal.values(), std::vector<int>{0});
    // Only this test's pointer remains, so the queued task's copy was destroyed.
    EXPECT_EQ(dropped.use_count(), 1) << "queued tasks are destroyed unrun";

    auto late = std::make_shared<int>(0);
    worker->addTask(2, [late] {});
    EXPECT_EQ(late.use_count(), 1) << "a stopped worker destroys new tasks at once";
    EXPECT_FALSE(worker->waitTask()) << "a stopped worker has nothing to wait for";
    // A second stop on a stopped worker returns without error.
    worker->stop();
    worker.reset();
}

TEST(WorkerThread, StopFromTwoThreadsAtOnceWaitsForTheRunningTaskInBoth) {
    Worker::WorkerThread worker("TwoStoppers");
    Gate gate;
    std::atomic<bool> busy{false};
    std::atomic<bool> finished{false};
    worker.addTask(0, [&] {
        busy = true;
        gate.wait();
        finished = true;
    });
    ASSERT_TRUE(::Test::waitUntil([&] { return busy.load(); }));
    std::atomic<int> returnedAfterTask{0};
    std::atomic<int> failures{0};
    std::atomic<int> entered{0};
    // A stopper counts only if the task had finished when stop returned, so 2 means both waited
    // for it.
    auto stopper = [&] {
        ++entered;
        try {
            worker.stop();
            if (finished.load())
                ++returnedAfterTask;
        } catch (const std::exception&) {
            ++failures;
        }
    };
    std::thread first(stopper);
    std::thread second(stopper);
    // Both stoppers have entered, and the worker reports stopped.
    ASSERT_TRUE(::Test::waitUntil([&] { return entered.load() == 2 && !worker.isRunning(); }));
    // Gives both stoppers time to reach the join; a shorter wait only makes the overlap less likely.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.open();
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(returnedAfterTask.load(), 2);
}

TEST(WorkerThread, StopReleasesProducersWaitingForRoom) {
    Worker::WorkerThread worker("FullWorker");
    worker.setMax(1);
    Gate gate;
    std::atomic<bool> busy{false};
    worker.addTask(0, [&] {
        busy = true;
        gate.wait();
    });
    ASSERT_TRUE(::Test::waitUntil([&] { return busy.load(); }));
    // This task fills the bound of 1, so the producer's addTask blocks.
    worker.addTask(1, [] {});
    std::atomic<bool> producerReturned{false};
    bool producedRan = false;
    std::thread producer([&] {
        worker.addTask(2, [&] { producedRan = true; });
        producerReturned = true;
    });
    std::thread stopper([&] { worker.stop(); });
    ASSERT_TRUE(::Test::waitUntil([&] { return !worker.isRunning(); }));
    // stop wakes the waiting producer while the first task is still held, and its task is dropped
    // unrun.
    ASSERT_TRUE(::Test::waitUntil([&] { return producerReturned.load(); }));
    gate.open();
    stopper.join();
    producer.join();
    EXPECT_FALSE(producedRan);
}

TEST(WorkerThread, WaitTaskReturnsWhenTheWorkerStopsBeforeItsMarkerRan) {
    auto worker = std::make_unique<Worker::WorkerThread>("StopWhileWaiting");
    Gate gate;
    std::atomic<bool> busy{false};
    worker->addTask(0, [&] {
        busy = true;
        gate.wait();
    });
    ASSERT_TRUE(::Test::waitUntil([&] { return busy.load(); }));
    std::atomic<int> waitResult{-1};
    std::thread waiter([&] { waitResult = worker->waitTask() ? 1 : 0; });
    // A count of 1 means the waiter's marker is in the queue.
    ASSERT_TRUE(::Test::waitUntil([&] { return worker->queuedCount() == 1; }));
    std::thread stopper([&] { worker->stop(); });
    ASSERT_TRUE(::Test::waitUntil([&] { return !worker->isRunning(); }));
    gate.open();
    stopper.join();
    waiter.join();
    // waitTask gives false when the worker stopped before the marker ran.
    EXPECT_EQ(waitResult, 0);
}

TEST(WorkerThread, WaitTaskAndStopFromTheWorkersOwnThreadDoNotBlock) {
    Worker::WorkerThread worker("SelfWorker");
    int waitResult = -1;
    std::errc stopError{};
    // On the worker's own thread waitTask returns false at once instead of waiting for a marker
    // that only this thread could run.
    worker.addTask(0, [&] { waitResult = worker.waitTask() ? 1 : 0; });
    ASSERT_TRUE(worker.waitTask());
    EXPECT_EQ(waitResult, 0);
    std::atomic<bool> stopped{false};
    worker.addTask(0, [&] {
        try {
            // The thread cannot join itself, so stop throws resource_deadlock_would_occur, yet the
            // worker is still marked stopped.
            worker.stop();
        } catch (const std::system_error& e) {
            stopError = static_cast<std::errc>(e.code().value());
        }
        stopped = true;
    });
    ASSERT_TRUE(::Test::waitUntil([&] { return stopped.load(); }));
    EXPECT_EQ(stopError, std::errc::resource_deadlock_would_occur);
    EXPECT_FALSE(worker.isRunning());
    // Called from outside, stop now joins the thread.
    worker.stop(); // joins the thread, which has left after that task
}

// The threads of this process now (the workers' threads among them).
size_t threadCount() {
    size_t count = 0;
    // Each entry in /proc/self/task is one thread of this process.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A worker makes its thread with its first task, once, whoever queues it: workers that get no work
// make none, and nothing queued around the start is lost or run twice.
TEST(WorkerThread, TheThreadStartsOnceWithTheFirstTaskAndNothingQueuedMeanwhileIsLost) {
    const size_t before = threadCount();
    // idle never gets a task, so destroying it must leave the thread count unchanged.
    auto idle = std::make_unique<Worker::WorkerThread>("IdleWorker");
    Worker::WorkerThread worker("LateWorker");
    worker.setMax(4);
    EXPECT_EQ(threadCount(), before) << "no thread before the first task";
    EXPECT_FALSE(worker.isStarted());
    EXPECT_FALSE(worker.isWorkerThread());
    EXPECT_TRUE(worker.isRunning());
    // waitTask on an unstarted worker returns true without starting a thread.
    EXPECT_TRUE(worker.waitTask()) << "nothing was queued: nothing to wait for";
    EXPECT_EQ(worker.removeTask(0), 0);
    EXPECT_FALSE(worker.isStarted()) << "waiting and removing start nothing";
    EXPECT_EQ(threadCount(), before);

    // Eight producers queue at once on the unstarted worker, 50 tasks each, through the bound.
    constexpr int Producers = 8, Tasks = 50;
    std::mutex mutex;
    std::vector<std::vector<int>> ran(Producers);
    std::set<std::thread::id> threads;
    int onOtherThreads = 0;
    Gate go;
    std::vector<std::thread> producers;
    for (int p = 0; p < Producers; ++p)
        producers.emplace_back([&, p] {
            go.wait();
            for (int i = 0; i < Tasks; ++i) {
                auto task = [&, p, i] {
                    std::lock_guard lock(mutex);
                    ran[p].push_back(i);
                    threads.insert(std::this_thread::get_id());
                    // Counts any task that ran where the worker does not see itself as current.
                    onOtherThreads += worker.isWorkerThread() && Worker::WorkerThread::current() == &worker ? 0 : 1;
                };
                // Odd tasks go through addTaskNow and even ones through addTask, so both paths
                // race to start the thread, and the bound of 4 makes some addTask calls wait.
                if (i % 2)
                    worker.addTaskNow(p, std::move(task));
                else
                    worker.addTask(p, std::move(task));
            }
        });
    go.open();
    for (auto& p : producers)
        p.join();
    ASSERT_TRUE(worker.waitTask());
    EXPECT_TRUE(worker.isStarted());
    // However many producers queued at once, only one thread was added.
    EXPECT_EQ(threadCount(), before + 1) << "one thread, however many queued at once";
    std::lock_guard lock(mutex);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(onOtherThreads, 0);
    for (int p = 0; p < Producers; ++p) {
        ASSERT_EQ(ran[p].size(), static_cast<size_t>(Tasks)) << "producer " << p;
        for (int i = 0; i < Tasks; ++i)
            EXPECT_EQ(ran[p][i], i) << "each producer's tasks run once, in its order";
    }
    idle.reset();
    EXPECT_EQ(threadCount(), before + 1) << "an idle worker goes without a thread to end";
}

// Stopping a worker that never started ends it as stopping a started one does: later tasks are
// destroyed unrun and start no thread, and stopping again or destroying it is harmless.
TEST(WorkerThread, AWorkerStoppedBeforeItsFirstTaskNeverStarts) {
    const size_t before = threadCount();
    auto worker = std::make_unique<Worker::WorkerThread>("NeverStarted");
    // Stopping before any task leaves the worker stopped without a thread.
    worker->stop();
    EXPECT_FALSE(worker->isRunning());
    auto late = std::make_shared<int>(0);
    bool ran = false;
    worker->addTask(0, [late, &ran] { ran = true; });
    worker->addTaskNow(0, [late, &ran] { ran = true; });
    // Both tasks were destroyed at once, whichever call queued them.
    EXPECT_EQ(late.use_count(), 1) << "destroyed unrun";
    EXPECT_FALSE(worker->waitTask());
    EXPECT_FALSE(worker->isStarted());
    EXPECT_EQ(threadCount(), before);
    worker->stop();
    worker.reset();
    EXPECT_FALSE(ran);
}

struct ThreadTraits {
    std::string name;
    int nice = 0;
};

ThreadTraits traitsOfWorker(const char* name) {
    ThreadTraits traits;
    Worker::WorkerThread worker(name);
    worker.addTask(0, [&] {
        // Thread names are at most 16 bytes with the terminator, so 32 is enough for
        // pthread_getname_np.
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        traits.name = buffer;
        // getpriority can rightly return -1, so errno is cleared first to make a failure
        // detectable.
        errno = 0;
        // With PRIO_PROCESS and a thread id from gettid, getpriority reads this thread's own nice
        // value.
        traits.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    });
    EXPECT_TRUE(worker.waitTask());
    return traits;
}

TEST(WorkerThread, RunsOnANamedThreadWithThePriorityOfSystemConf) {
    ::Test::writeFile(::Test::appDataDir() / "system.conf", "[Config]\nWorkerThreadPriority=-1\n");
    System::Singleton<Setting::SettingService> settings;
    auto traits = traitsOfWorker("PreLoadCache");
    EXPECT_EQ(traits.name, "PreLoadCache");
    // A WorkerThreadPriority of -1 shows up here as nice 5.
    EXPECT_EQ(traits.nice, 5) << "below normal";
}

// The thread starts with the first task, which may come when the settings the worker was made under
// are gone (a helper started as the program ends): it takes the priority they gave.
TEST(WorkerThread, ThePriorityIsTheOneOfTheSettingsTheWorkerWasMadeUnder) {
    ::Test::writeFile(::Test::appDataDir() / "system.conf", "[Config]\nWorkerThreadPriority=-1\n");
    auto settings = std::make_unique<System::Singleton<Setting::SettingService>>();
    Worker::WorkerThread worker("PixelRows");
    // The settings are destroyed before the first task starts the thread.
    settings.reset();
    ASSERT_EQ(System::Singleton<Setting::SettingService>::instance(), nullptr);
    int nice = 0;
    worker.addTask(0, [&] { nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
    EXPECT_TRUE(worker.waitTask());
    EXPECT_EQ(nice, 5) << "below normal";
}

TEST(WorkerThread, WithoutAPriorityKeyTheThreadKeepsItsPriorityAndLogsNothing) {
    ::Test::writeFile(::Test::appDataDir() / "system.conf", "[Config]\nPixelFormat=10\n");
    System::Singleton<Setting::SettingService> settings;
    // The process's own nice value, which the thread keeps unchanged when the key is absent.
    int base = getpriority(PRIO_PROCESS, 0);
    ::Test::LogRecorder log;
    auto traits = traitsOfWorker("OutputFileWorker");
    EXPECT_EQ(traits.nice, base);
    EXPECT_TRUE(log.lines().empty());
}

} // namespace

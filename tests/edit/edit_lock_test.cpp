#include "core/exception.h"
#include "edit/edit_lock.h"
#include "tests/edit/edit_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Edit::EditLock;

// Waits (bounded) until condition holds; false when it never did.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The order in which the threads of a test got the lock.
struct Order {
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(const std::string& who) {
        std::lock_guard guard(mutex);
        entries.push_back(who);
    }
    std::vector<std::string> get() {
        std::lock_guard guard(mutex);
        return entries;
    }
};

// A reader that holds the lock: a new reader must wait behind a queued writer, which gets the lock as
// soon as the reader already inside leaves.
TEST(EditLock, AWaitingWriterGoesAheadOfNewReaders) {
    EditLock lock;
    Order order;
    std::promise<void> releaseFirst;
    std::thread first([&] {
        lock.lock_shared();
        order.add("first reader");
        releaseFirst.get_future().wait();
        lock.unlock_shared();
    });
    ASSERT_TRUE(eventually([&] { return order.get().size() == 1; }));
    std::promise<void> releaseWriter;
    std::thread writer([&] {
        lock.lock();
        order.add("writer");
        releaseWriter.get_future().wait();
        lock.unlock();
    });
    ASSERT_TRUE(eventually([&] { return lock.waitingWriters() == 1; }));
    EXPECT_FALSE(lock.try_lock_shared());
    std::thread second([&] {
        lock.lock_shared();
        order.add("second reader");
        lock.unlock_shared();
    });
    ASSERT_TRUE(eventually([&] { return lock.waitingReaders() == 1; }));
    releaseFirst.set_value();
    ASSERT_TRUE(eventually([&] { return order.get().size() == 2; }));
    EXPECT_EQ(order.get().back(), "writer");
    releaseWriter.set_value();
    first.join();
    writer.join();
    second.join();
    EXPECT_EQ(order.get(), (std::vector<std::string>{"first reader", "writer", "second reader"}));
}

// The readers that waited through a writer get in before the writer queued after it, so edits one after
// another cannot keep the render workers out either.
TEST(EditLock, ReadersThatWaitedThroughAWriterGoBeforeTheNextWriter) {
    EditLock lock;
    Order order;
    lock.lock();
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            lock.lock_shared();
            order.add("reader");
            lock.unlock_shared();
        });
    ASSERT_TRUE(eventually([&] { return lock.waitingReaders() == 2; }));
    std::thread writer([&] {
        lock.lock();
        order.add("writer");
        lock.unlock();
    });
    ASSERT_TRUE(eventually([&] { return lock.waitingWriters() == 1; }));
    lock.unlock();
    for (auto& reader : readers)
        reader.join();
    writer.join();
    EXPECT_EQ(order.get(), (std::vector<std::string>{"reader", "reader", "writer"}));
}

// A read section opened inside a read section of the same thread passes a queued writer (which waits
// for this thread anyway) instead of deadlocking.
TEST(EditLock, ANestedReadOnOneThreadPassesAQueuedWriter) {
    EditLock lock;
    lock.lock_shared();
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.lock();
        written = true;
        lock.unlock();
    });
    ASSERT_TRUE(eventually([&] { return lock.waitingWriters() == 1; }));
    EXPECT_TRUE(lock.try_lock_shared());
    lock.lock_shared();
    EXPECT_TRUE(lock.heldSharedByThisThread());
    lock.unlock_shared();
    lock.unlock_shared();
    EXPECT_FALSE(written);
    lock.unlock_shared();
    EXPECT_FALSE(lock.heldSharedByThisThread());
    writer.join();
    EXPECT_TRUE(written);
}

// Taking the lock exclusively on a thread that holds it would wait for itself: it throws instead.
TEST(EditLock, ExclusiveOnAThreadThatHoldsTheLockIsRefused) {
    EditLock lock;
    lock.lock_shared();
    EXPECT_THROW(lock.lock(), System::Exception);
    EXPECT_FALSE(lock.try_lock());
    lock.unlock_shared();
    lock.lock();
    EXPECT_TRUE(lock.heldExclusiveByThisThread());
    EXPECT_THROW(lock.lock(), System::Exception);
    EXPECT_FALSE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock_shared());
    EXPECT_THROW(lock.lock_shared(), System::Exception);
    lock.unlock();
    EXPECT_FALSE(lock.heldExclusiveByThisThread());
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

class EditLockSections : public Test::EditFixture {};

// The sections keep the same rules: an update section inside a read section of the same thread fails
// at once, and the read section still ends cleanly.
TEST_F(EditLockSections, AnUpdateSectionInsideAReadSectionIsRefused) {
    {
        auto read = edit().beginReadSection();
        EXPECT_THROW(Edit::UpdateSection section(edit()), System::Exception);
        auto inner = edit().beginReadSection();
        EXPECT_EQ(&inner.scene(), &read.scene());
    }
    {
        Edit::UpdateSection section(edit());
        EXPECT_THROW(edit().beginReadSection(), System::Exception);
    }
    EXPECT_TRUE(edit().editLock.try_lock());
    edit().editLock.unlock();
}

} // namespace

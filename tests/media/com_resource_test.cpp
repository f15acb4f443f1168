/*
 * Tests ComResource, which creates its object lazily. On the first createResource it calls the
 * generator to fill a shared_ptr slot, and later calls return the same pointer; get returns null
 * before that. The tests cover a single creation, the error raised when no generator is set, a
 * retry after the generator throws, and eight threads racing on first use.
 */
#include "media/com_resource.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Media::ComResource;

namespace {
struct Thing {
    int value;
};
} // namespace

TEST(ComResource, CreatesOnceAndReturnsTheSameObject) {
    int calls = 0;
    ComResource<Thing> entry([&](std::shared_ptr<Thing>& slot) {
        ++calls;
        slot = std::make_shared<Thing>(Thing{42});
    });
    // Constructing the entry must not run the generator; creation waits for createResource.
    EXPECT_EQ(entry.get(), nullptr);
    Thing* first = entry.createResource();
    EXPECT_EQ(entry.createResource(), first);
    EXPECT_EQ(first->value, 42);
    EXPECT_EQ(calls, 1);
}

TEST(ComResource, MissingGeneratorThrowsWithTheStateTypeInThePlace) {
    ComResource<Platform::Gpu::BlendState> entry;
    try {
        entry.createResource();
        FAIL();
    } catch (const System::Exception& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("resource generator not set."), std::string::npos);
        // The message must also carry the location: createResource of the instantiation, spelled
        // with the underlying state type.
        EXPECT_NE(text.find("Media::ComResource<struct ID3D11BlendState>::createResource"), std::string::npos) << text;
    }
}

TEST(ComResource, FailedCreationLeavesTheEntryEmptyForTheNextTry) {
    int calls = 0;
    ComResource<Thing> entry([&](std::shared_ptr<Thing>& slot) {
        if (++calls == 1)
            throw std::runtime_error("first try fails");
        slot = std::make_shared<Thing>(Thing{7});
    });
    EXPECT_THROW(entry.createResource(), std::runtime_error);
    // A throwing generator leaves the slot empty, so the next call runs the generator again; calls
    // becomes 2 and the value is 7.
    EXPECT_EQ(entry.get(), nullptr);
    EXPECT_EQ(entry.createResource()->value, 7);
}

TEST(ComResource, ConcurrentFirstUseCreatesOnce) {
    std::atomic<int> calls{0};
    ComResource<Thing> entry([&](std::shared_ptr<Thing>& slot) {
        ++calls;
        // Yielding before filling the slot widens the window in which other threads call
        // createResource, so a missing guard would show as calls above 1.
        std::this_thread::yield();
        slot = std::make_shared<Thing>(Thing{1});
    });
    std::vector<std::thread> threads;
    std::vector<Thing*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = entry.createResource(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), 1);
    for (Thing* t : seen)
        EXPECT_EQ(t, seen[0]);
}

// The effects' blocks: every size keeps its bytes, blocks freed on other threads, empty slabs given
// back to any size, mappings past the retained ones unmapped, and effects made in them.

#include "effect/effect_base.h"
#include "effect/effect_block.h"
#include "effect/effect_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace Effect;
namespace Blocks = Effect::EffectBlocks;

struct Block {
    unsigned char* bytes;
    size_t size;
    unsigned char fill;
};

Block make(size_t size, unsigned char fill) {
    auto* bytes = static_cast<unsigned char*>(Blocks::allocate(size));
    std::memset(bytes, fill, size);
    return {bytes, size, fill};
}

// Whether the block still holds its own bytes.
bool intact(const Block& block) {
    for (size_t i = 0; i < block.size; ++i)
        if (block.bytes[i] != block.fill)
            return false;
    return true;
}

void expectApart(std::vector<Block> blocks) {
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.bytes < b.bytes; });
    for (size_t i = 1; i < blocks.size(); ++i)
        ASSERT_LE(blocks[i - 1].bytes + blocks[i - 1].size, blocks[i].bytes)
            << "blocks of " << blocks[i - 1].size << " and " << blocks[i].size << " bytes overlap";
}

// Blocks of every size up to past the largest the slabs keep, made and freed in a random order:
// each is aligned, apart from the others and keeps its bytes; all freed, the slabs are as before.
TEST(EffectBlocks, BlocksOfEverySizeKeepTheirBytesAndGoBack) {
    if (!Blocks::fromSlabs())
        GTEST_SKIP() << "blocks come from operator new in this build";
    const Blocks::Stats before = Blocks::stats();
    std::mt19937 random(7);
    std::vector<Block> live;
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= Blocks::MaxSize + 64; size += size < 64 ? 1 : 13)
        sizes.push_back(size);
    sizes.push_back(Blocks::MaxSize);
    sizes.push_back(Blocks::MaxSize + 1);
    for (int round = 0; round < 3; ++round) {
        for (size_t size : sizes)
            for (int copies = 0; copies < 3; ++copies)
                live.push_back(make(size, static_cast<unsigned char>(random())));
        std::shuffle(live.begin(), live.end(), random);
        const size_t keep = live.size() / 3;
        for (size_t i = keep; i < live.size(); ++i) {
            ASSERT_TRUE(intact(live[i])) << live[i].size << " bytes";
            Blocks::deallocate(live[i].bytes, live[i].size);
        }
        live.resize(keep);
    }
    for (const Block& block : live) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.bytes) % 16, 0u) << block.size << " bytes";
        EXPECT_TRUE(intact(block)) << block.size << " bytes";
    }
    expectApart(live);
    const Blocks::Stats during = Blocks::stats();
    EXPECT_GT(during.liveBlocks, before.liveBlocks);
    for (const Block& block : live)
        Blocks::deallocate(block.bytes, block.size);
    const Blocks::Stats after = Blocks::stats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.usedSlabs, before.usedSlabs);
}

// Blocks made on one thread and freed on another while that one makes and frees its own.
TEST(EffectBlocks, BlocksFreedOnOtherThreads) {
    if (!Blocks::fromSlabs())
        GTEST_SKIP() << "blocks come from operator new in this build";
    const Blocks::Stats before = Blocks::stats();
    constexpr int Threads = 4;
    constexpr int Each = 3000;
    std::vector<std::vector<Block>> made(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&made, t] {
            std::mt19937 random(t);
            for (int i = 0; i < Each; ++i)
                made[t].push_back(make(16 + random() % 3000, static_cast<unsigned char>(t * 50 + i)));
        });
    for (auto& worker : workers)
        worker.join();
    workers.clear();
    std::vector<int> broken(Threads, 0);
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&made, &broken, t] {
            // The next thread's blocks freed here, between blocks of this thread's own.
            std::mt19937 random(100 + t);
            std::vector<Block> own;
            for (const Block& block : made[(t + 1) % Threads]) {
                broken[t] += !intact(block);
                Blocks::deallocate(block.bytes, block.size);
                own.push_back(make(16 + random() % 3000, static_cast<unsigned char>(t)));
                if (random() % 2) {
                    broken[t] += !intact(own.back());
                    Blocks::deallocate(own.back().bytes, own.back().size);
                    own.pop_back();
                }
            }
            for (const Block& block : own) {
                broken[t] += !intact(block);
                Blocks::deallocate(block.bytes, block.size);
            }
        });
    for (auto& worker : workers)
        worker.join();
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(broken[t], 0) << "blocks whose bytes changed, thread " << t;
    const Blocks::Stats after = Blocks::stats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.usedSlabs, before.usedSlabs);
}

// A slab emptied by one size serves another; mappings none of whose slabs is used are unmapped past
// the retained ones.
TEST(EffectBlocks, EmptySlabsServeAnySizeAndMappingsPastTheRetainedGoBack) {
    if (!Blocks::fromSlabs())
        GTEST_SKIP() << "blocks come from operator new in this build";
    const Blocks::Stats before = Blocks::stats();
    constexpr size_t Large = Blocks::MaxSize;
    const size_t perSlab = (Blocks::SlabSize - 64) / Large;
    const size_t perMapping = perSlab * (Blocks::MappingSize / Blocks::SlabSize);
    const size_t count = perMapping * (Blocks::RetainedMappings + 6);
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i) {
        blocks.push_back(Blocks::allocate(Large));
        *static_cast<size_t*>(blocks.back()) = i;
    }
    const Blocks::Stats full = Blocks::stats();
    EXPECT_GE(full.mappings, Blocks::RetainedMappings + 6);
    const auto [low, high] = std::minmax_element(blocks.begin(), blocks.end());
    const auto* first = static_cast<const char*>(*low);
    const auto* last = static_cast<const char*>(*high);
    for (void* block : blocks)
        Blocks::deallocate(block, Large);
    const Blocks::Stats emptied = Blocks::stats();
    EXPECT_EQ(emptied.usedSlabs, before.usedSlabs);
    EXPECT_EQ(emptied.liveBlocks, before.liveBlocks);
    // Each mapping kept either holds a slab in use from before or is one of the retained.
    EXPECT_LE(emptied.mappings, Blocks::RetainedMappings + before.usedSlabs);
    EXPECT_LT(emptied.mappings, full.mappings);

    // A size none of these blocks had takes a slab they emptied.
    constexpr size_t Small = 48;
    std::vector<void*> small;
    bool inFreedSlab = false;
    for (int i = 0; i < 64; ++i) {
        small.push_back(Blocks::allocate(Small));
        const auto* at = static_cast<const char*>(small.back());
        inFreedSlab = inFreedSlab || (at >= first && at <= last);
    }
    EXPECT_TRUE(inFreedSlab) << "no slab an emptied size gave back was taken";
    EXPECT_LE(Blocks::stats().mappings, emptied.mappings);
    for (void* block : small)
        Blocks::deallocate(block, Small);
}

struct Probe : EffectBase {
    static constexpr wchar_t Name[] = L"ブロック試験";
    Probe() : EffectBase(Name, KindFilter, MediaVideo) {}
    EffectItemInteger size{items, L"サイズ", 10, 0, 100};
    EffectItemText text{items, L"テキスト", L"見出し"};
    std::shared_ptr<EffectBase> create() override { return makeEffect<Probe>(); }
};

// An effect made in a block lives there with its count; the block goes back when the last weak
// reference does.
TEST(EffectBlocks, EffectsLiveInTheirBlockUntilTheLastReference) {
    if (!Blocks::fromSlabs())
        GTEST_SKIP() << "blocks come from operator new in this build";
    const Blocks::Stats before = Blocks::stats();
    Probe prototype;
    std::shared_ptr<EffectBase> made = prototype.createInstance();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->items.size(), 2u);
    EXPECT_EQ(static_cast<EffectItemText*>(made->items[1])->text, L"見出し");
    EXPECT_EQ(Blocks::stats().liveBlocks, before.liveBlocks + 1);
    std::weak_ptr<EffectBase> watch = made;
    std::shared_ptr<EffectBase> other = made;
    made.reset();
    EXPECT_FALSE(watch.expired());
    other.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(Blocks::stats().liveBlocks, before.liveBlocks + 1) << "the weak count keeps the block";
    watch.reset();
    EXPECT_EQ(Blocks::stats().liveBlocks, before.liveBlocks);
}

} // namespace

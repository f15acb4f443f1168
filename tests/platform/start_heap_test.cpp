// The start's heap on large pages. StartHeap::prepare raises the allocator's threshold for blocks of
// their own mapping, which cannot be put back: the checks run in a child process of this binary.

#include "platform/system/start_heap.h"
#include "tests/support/child_run.h"
#include "tests/support/memory_mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

using ::Test::largePagesOnAdvice;
using ::Test::Mapping;
using ::Test::mappingOf;

TEST(StartHeapRun, DISABLED_TheBlocksAfterPrepareComeFromAnAdvisedSpanThatTheKernelBacksWithLargePages) {
    if (!std::getenv("KORVEL_START_HEAP_CHILD"))
        GTEST_SKIP() << "run by StartHeap in a process of its own";
    ASSERT_TRUE(Platform::StartHeap::prepare(std::size_t{6} << 20));
    // The start's small blocks, then a megabyte buffer (under the raised threshold: from the heap).
    std::vector<char*> blocks;
    for (int i = 0; i < 2000; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(1500)));
        blocks.back()[0] = 1;
    }
    const std::size_t bufferSize = std::size_t{1} << 20;
    char* buffer = static_cast<char*>(std::malloc(bufferSize));
    std::memset(buffer, 1, bufferSize);
    for (const void* block : {static_cast<const void*>(blocks.back()), static_cast<const void*>(buffer)}) {
        const Mapping mapping = mappingOf(block);
        ASSERT_TRUE(mapping.found);
        EXPECT_TRUE(mapping.advised) << "a block outside the advised span";
        // Nothing inside the span was touched before the advice, so its first 2 MB page is whole.
        if (largePagesOnAdvice()) {
            EXPECT_GE(mapping.hugeKb, 2048);
        }
    }
    // A second preparation is refused while the first holds its head.
    EXPECT_FALSE(Platform::StartHeap::prepare(std::size_t{6} << 20));
    Platform::StartHeap::release();
    for (char* block : blocks)
        std::free(block);
    std::free(buffer);
    // The heap stays sound: blocks of every size come and go, and the whole heap is trimmed.
    std::vector<void*> again;
    for (std::size_t size = 16; size <= (std::size_t{8} << 20); size *= 3) {
        again.push_back(std::malloc(size));
        ASSERT_NE(again.back(), nullptr);
        std::memset(again.back(), 2, size);
    }
    for (void* block : again)
        std::free(block);
    malloc_trim(0);
}

// The start's first blocks fill part of the span's first 2 MB page; touchAhead then backs the pages
// the next bytes will take, before any block is there, and keeps what the blocks hold.
TEST(StartHeapRun, DISABLED_TouchAheadBacksTheNextPagesOfTheSpanAndKeepsTheBlocks) {
    if (!std::getenv("KORVEL_START_HEAP_CHILD"))
        GTEST_SKIP() << "run by StartHeap in a process of its own";
    const std::size_t span = std::size_t{6} << 20;
    EXPECT_EQ(Platform::StartHeap::touchAhead(std::size_t{2} << 20), 0u) << "no span prepared yet";
    ASSERT_TRUE(Platform::StartHeap::prepare(span));
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 200; ++i) {
        blocks.push_back(static_cast<unsigned char*>(std::malloc(1500)));
        std::memset(blocks.back(), i & 0xff, 1500);
    }
    const Mapping before = mappingOf(blocks.back());
    ASSERT_TRUE(before.found);
    ASSERT_TRUE(before.advised);
    // From the top's page (the first) to the page 2 MB further ends: the first two pages.
    EXPECT_EQ(Platform::StartHeap::touchAhead(std::size_t{2} << 20), std::size_t{4} << 20);
    const Mapping after = mappingOf(blocks.back());
    if (largePagesOnAdvice()) {
        EXPECT_GE(before.hugeKb, 2048);
        EXPECT_LT(before.hugeKb, 4096) << "the second page was backed before it was asked for";
        EXPECT_GE(after.hugeKb, 4096);
    }
    for (int i = 0; i < 200; ++i)
        for (int at : {0, 749, 1499})
            ASSERT_EQ(blocks[i][at], i & 0xff) << "block " << i << " changed at " << at;
    // Blocks made afterwards in the backed pages start as the allocator gives them, and zeroed ones
    // are zero.
    auto* zeroed = static_cast<unsigned char*>(std::calloc(1, std::size_t{1} << 20));
    ASSERT_NE(zeroed, nullptr);
    for (std::size_t at = 0; at < (std::size_t{1} << 20); at += 4093)
        ASSERT_EQ(zeroed[at], 0) << at;
    // The span's end bounds what is backed: asked for more than is left, it stops there.
    const std::size_t rest = Platform::StartHeap::touchAhead(std::size_t{64} << 20);
    EXPECT_GT(rest, 0u);
    EXPECT_LE(rest, span);
    Platform::StartHeap::release();
    EXPECT_EQ(Platform::StartHeap::touchAhead(std::size_t{2} << 20), 0u) << "the span was given back";
    std::free(zeroed);
    for (unsigned char* block : blocks)
        std::free(block);
}

// A sanitizer build replaces the C library's allocator with its own, which neither takes the raised
// threshold nor places blocks in the span: what these tests check does not exist there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizerHeap = true;
#else
constexpr bool SanitizerHeap = false;
#endif

TEST(StartHeap, TheBlocksAfterPrepareComeFromAnAdvisedSpanThatTheKernelBacksWithLargePages) {
    if (SanitizerHeap)
        GTEST_SKIP() << "the sanitizer's allocator replaces the C library's heap";
    ::Test::expectChildRunPasses("KORVEL_START_HEAP_CHILD",
                                 "StartHeapRun.DISABLED_TheBlocksAfterPrepareComeFromAnAdvisedSpan*");
}

TEST(StartHeap, TouchAheadBacksTheNextPagesOfTheSpanAndKeepsTheBlocks) {
    if (SanitizerHeap)
        GTEST_SKIP() << "the sanitizer's allocator replaces the C library's heap";
    ::Test::expectChildRunPasses("KORVEL_START_HEAP_CHILD", "StartHeapRun.DISABLED_TouchAhead*");
}

} // namespace

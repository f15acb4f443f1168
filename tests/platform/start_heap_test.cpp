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

TEST(StartHeap, TheBlocksAfterPrepareComeFromAnAdvisedSpanThatTheKernelBacksWithLargePages) {
    ::Test::expectChildRunPasses("KORVEL_START_HEAP_CHILD", "StartHeapRun.*");
}

} // namespace

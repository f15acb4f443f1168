// The start's heap on large pages. StartHeap::prepare raises the allocator's threshold for blocks of
// their own mapping, which cannot be put back: the checks run in a child process of this binary.

#include "platform/system/start_heap.h"
#include "tests/support/child_run.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Mapping {
    bool found = false;
    bool advised = false; // "hg" among its flags
    long hugeKb = 0;      // AnonHugePages
};

// The mapping of /proc/self/smaps holding address.
Mapping mappingOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    Mapping out;
    bool inside = false;
    std::string line;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(' ') != std::string::npos &&
            std::isxdigit(static_cast<unsigned char>(line[0]))) {
            inside = at >= from && at < to;
            out.found = out.found || inside;
            continue;
        }
        if (!inside)
            continue;
        if (line.rfind("AnonHugePages:", 0) == 0)
            out.hugeKb = std::atol(line.c_str() + 14);
        if (line.rfind("VmFlags:", 0) == 0)
            out.advised = (line + " ").find(" hg ") != std::string::npos;
    }
    return out;
}

// Whether the kernel gives large pages to advised memory ("always" or "madvise").
bool largePagesOnAdvice() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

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

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <fftw3.h>

#include "support/AllocationCounter.h"

namespace vel::test
{
namespace
{
struct AllocationCase
{
    const char* name;
    void (*allocateAndFree)();
};

// Where the compiler sees a pair of allocation and release, it may drop both;
// the pointer passes through here so that it cannot.
void* volatile lastAllocation = nullptr;

void release()
{
    std::free (lastAllocation);
}

// Each case allocates once (and frees, which is not counted).
const AllocationCase cAllocations[] = {
    { "malloc", [] { lastAllocation = std::malloc (64); release(); } },
    { "calloc", [] { lastAllocation = std::calloc (4, 16); release(); } },
    { "realloc", [] { lastAllocation = std::realloc (nullptr, 64); release(); } },
    { "aligned_alloc", [] { lastAllocation = std::aligned_alloc (64, 64); release(); } },
    { "posix_memalign", [] {
          void* p = nullptr;
          if (posix_memalign (&p, 64, 64) == 0)
              lastAllocation = p;
          release();
      } },
    { "fftwf_malloc", [] { fftwf_free (fftwf_malloc (64)); } },
};

TEST (AllocationCounter, SeesTheCAllocationFunctionsLibrariesCall)
{
    if (! AllocationCounter::seesCAllocations())
        GTEST_SKIP() << "the sanitizer runtime replaces the C allocation functions";

    for (const auto& c : cAllocations)
    {
        AllocationCounter counter;
        c.allocateAndFree();
        EXPECT_EQ (counter.count(), 1) << c.name;
    }
}

TEST (AllocationCounter, SeesAllocationsOnItsThreadOnly)
{
    enum Stage
    {
        waiting,
        counting,
        otherThreadDone
    };
    std::atomic<int> stage { waiting };
    // Started before the counter: starting a thread allocates on this one.
    std::thread other ([&stage] {
        while (stage.load() != counting)
            std::this_thread::yield();
        auto vector = std::make_unique<std::vector<int>> (100);
        lastAllocation = std::malloc (64);
        release();
        stage.store (otherThreadDone);
    });

    {
        AllocationCounter counter;
        stage.store (counting);
        while (stage.load() != otherThreadDone)
            std::this_thread::yield();
        EXPECT_EQ (counter.count(), 0) << "counted the other thread's allocations";

        auto vector = std::make_unique<std::vector<int>> (100);
        EXPECT_EQ (counter.count(), 2);
    }
    other.join();
}
} // namespace
} // namespace vel::test

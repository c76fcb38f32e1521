#pragma once

#include <cstdint>

namespace vel::test
{

/** Counts the allocations made on the constructing thread while the object
    lives: operator new, and malloc, calloc, realloc, memalign, aligned_alloc
    and posix_memalign (which FFTW's allocator uses) where seesCAllocations().
    Other threads (the framework's message thread, say) are not counted. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    int64_t count() const noexcept;

    /** False in sanitizer builds, whose runtimes replace the C allocation
        functions themselves: there only operator new is counted. */
    static bool seesCAllocations() noexcept;

private:
    int64_t startCount = 0;
};

} // namespace vel::test

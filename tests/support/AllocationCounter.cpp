#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Replaces the global allocation functions of the whole test binary so that a
// test can prove a code path allocates nothing.
namespace
{
thread_local int64_t allocationsOnThisThread = 0;
thread_local int activeCounters = 0;

void* allocate (std::size_t size)
{
    if (activeCounters > 0)
        ++allocationsOnThisThread;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (activeCounters > 0)
        ++allocationsOnThisThread;

    const auto align = static_cast<std::size_t> (alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace vel::test
{

AllocationCounter::AllocationCounter() noexcept : startCount (allocationsOnThisThread)
{
    ++activeCounters;
}

AllocationCounter::~AllocationCounter()
{
    --activeCounters;
}

int64_t AllocationCounter::count() const noexcept
{
    return allocationsOnThisThread - startCount;
}

} // namespace vel::test

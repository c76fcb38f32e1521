/*
 * Counting and allocating are split here: the replaced functions report to a per-thread tally,
 * then forward to the real allocator. An AllocationCounter notes the tally when it is made and
 * reports the growth since, so counters on one thread can nest. The tally moves only while a
 * counter lives on that thread, which means a counter must be destroyed on the thread that made
 * it. Releasing memory is not counted.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// Replaces the global allocation functions of the whole test binary so that a
// test can prove a code path allocates nothing: operator new, and (outside
// sanitizer builds, whose runtimes replace them themselves) the C allocation
// functions that libraries such as FFTW call.
namespace
{
// Never reset: a counter subtracts its own starting value instead, so an inner counter cannot
// disturb an outer one.
thread_local int64_t allocationsOnThisThread = 0;
// A number rather than a flag, so that the end of a nested counter leaves the outer one counting.
thread_local int activeCounters = 0;

// Counts calls, not bytes. The callers run it before they allocate, so a request that then fails
// is counted too.
void noteAllocation() noexcept
{
    if (activeCounters > 0)
        ++allocationsOnThisThread;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VELTRANE_COUNTS_C_ALLOCATIONS 0
#else
 #define VELTRANE_COUNTS_C_ALLOCATIONS 1
#endif

#if VELTRANE_COUNTS_C_ALLOCATIONS
// glibc's own entry points, which the replacements below forward to.
extern "C" void* __libc_malloc (std::size_t) noexcept;
extern "C" void* __libc_calloc (std::size_t, std::size_t) noexcept;
extern "C" void* __libc_realloc (void*, std::size_t) noexcept;
extern "C" void* __libc_memalign (std::size_t, std::size_t) noexcept;
extern "C" void* memalign (std::size_t, std::size_t) noexcept;

extern "C" void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    // The alignment must be a power of two: 16 & 15 is 0 and passes, 24 & 23 is 16 and is refused.
    // Errors go back as the return value, with *result left untouched.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}
#endif

namespace
{
/** Memory for operator new, counted once: by malloc where that is replaced. */
void* rawAllocate (std::size_t size, std::size_t alignment) noexcept
{
#if VELTRANE_COUNTS_C_ALLOCATIONS
    // These calls land in the replacements above, which do the counting; a noteAllocation() here
    // would count twice.
    return alignment == 0 ? malloc (size) : memalign (alignment, size);
#else
    noteAllocation();
    // Rounds the size up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 become
    // 163 / 64 * 64 = 128.
    return alignment == 0 ? std::malloc (size) : std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
#endif
}

void* allocate (std::size_t size)
{
    // malloc (0) may return null, which would look like a failure here, while operator new must
    // return a real pointer even for size 0.
    if (void* p = rawAllocate (size == 0 ? 1 : size, 0))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    if (void* p = rawAllocate (size == 0 ? align : size, align))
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

// One free() serves the aligned forms as well, since their memory comes from memalign or
// aligned_alloc.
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

// Reads the calling thread's tally, so it is meaningful only on the thread that made the counter.
int64_t AllocationCounter::count() const noexcept
{
    return allocationsOnThisThread - startCount;
}

bool AllocationCounter::seesCAllocations() noexcept
{
    return VELTRANE_COUNTS_C_ALLOCATIONS != 0;
}

} // namespace vel::test

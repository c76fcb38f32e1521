#pragma once

#include <cstdint>

namespace vel::test
{

/** Counts the global operator new calls made on the constructing thread while
    the object lives. Other threads (the framework's message thread, say) are
    not counted. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    int64_t count() const noexcept;

private:
    int64_t startCount = 0;
};

} // namespace vel::test

#pragma once

#include <cstdlib>
#include <vector>

#include "engine/cpu/CpuKernels.h"

namespace vel::test
{

/** The kernel tables a test checks one by one: every table this processor
    runs, or, in a run where VELTRANE_CPU forces one (CTest runs the engine
    suite once per table), that table alone, which the default run has
    already checked with the others. */
inline std::vector<const CpuKernels*> testedKernelTables()
{
    const char* choice = std::getenv ("VELTRANE_CPU");
    if (choice != nullptr && CpuKernels::named (choice) != nullptr)
        return { &CpuKernels::active() };
    return CpuKernels::available();
}

} // namespace vel::test

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/cpu/CpuKernels.h"

namespace vel
{
namespace
{
// CTest runs the engine suite once as the processor chooses and once more
// with VELTRANE_CPU=baseline; this proves that the second run really took the
// portable kernels, and the first the fastest ones this processor runs.
TEST (CpuKernels, FollowsTheProcessorAndTheEnvironment)
{
    const char* choice = std::getenv ("VELTRANE_CPU");
    const bool baselineRequested = choice != nullptr && std::string (choice) == "baseline";
    const CpuKernels* fastest = CpuKernels::x86Avx2();

    if (baselineRequested || fastest == nullptr)
        EXPECT_EQ (&CpuKernels::active(), &CpuKernels::baseline());
    else
        EXPECT_EQ (&CpuKernels::active(), fastest);
}

} // namespace
} // namespace vel

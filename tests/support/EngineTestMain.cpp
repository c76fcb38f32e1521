#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "engine/FftPlanBank.h"
#include "engine/cpu/CpuKernels.h"

namespace
{
/** Exit status that CTest counts as a skipped test. */
constexpr int skipped = 77;
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // A run that forces a table this processor does not run would only repeat
    // the default run: it is skipped instead.
    const char* choice = std::getenv ("VELTRANE_CPU");
    if (choice != nullptr && *choice != '\0' && vel::CpuKernels::named (choice) == nullptr)
    {
        std::printf ("VELTRANE_CPU=%s: no such kernels on this processor, skipped\n", choice);
        return skipped;
    }

    vel::FftPlanBank::boundPlanningTimeOfOwnProcess(); // every test runs in a process of its own
    return RUN_ALL_TESTS();
}

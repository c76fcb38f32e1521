#include "engine/cpu/CpuKernels.h"

#include <cstdlib>
#include <cstring>

#include "engine/cpu/KernelSets.h"

namespace vel
{
namespace
{
/** Set to "baseline" to run the portable kernels on any processor, for
    testing them where a faster version exists, or to compare the two. */
constexpr const char* choiceVariable = "VELTRANE_CPU";

bool baselineRequested() noexcept
{
    const char* choice = std::getenv (choiceVariable);
    return choice != nullptr && std::strcmp (choice, "baseline") == 0;
}

const CpuKernels& choose() noexcept
{
    if (! baselineRequested())
        if (const CpuKernels* avx2 = CpuKernels::x86Avx2())
            return *avx2;
    return CpuKernels::baseline();
}
} // namespace

const CpuKernels& CpuKernels::active() noexcept
{
    static const CpuKernels& chosen = choose();
    return chosen;
}

const CpuKernels& CpuKernels::baseline() noexcept
{
    static constexpr CpuKernels table { "baseline", portable::levelsDb, portable::dbToGain, portable::gainToDb, portable::select,
                                        portable::spreadDense };
    return table;
}

#if ! VELTRANE_X86_KERNELS
const CpuKernels* CpuKernels::x86Avx2() noexcept
{
    return nullptr; // this build has no x86 kernels
}
#endif

} // namespace vel

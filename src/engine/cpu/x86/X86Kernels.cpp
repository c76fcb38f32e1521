// Built without instruction-set flags: the check must run on any x86 processor.
#include "engine/cpu/CpuKernels.h"
#include "engine/cpu/KernelSets.h"

namespace vel
{
namespace
{
bool processorRunsAvx2Kernels() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") && __builtin_cpu_supports ("popcnt");
}
} // namespace

const CpuKernels* CpuKernels::x86Avx2() noexcept
{
    static constexpr CpuKernels table { "x86-avx2", avx2::levelsDb, avx2::dbToGain, avx2::gainToDb, avx2::select,
                                        avx2::spreadDense };
    static const bool available = processorRunsAvx2Kernels();
    return available ? &table : nullptr;
}

} // namespace vel

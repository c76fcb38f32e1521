#include "effect/OutputMixer.h"

#include <algorithm>

#include "engine/cpu/CpuKernels.h"

namespace vel
{
namespace
{
CpuKernels::OutputMix outputMixOf (MixMode mode) noexcept
{
    switch (mode)
    {
        case MixMode::dry:
            return CpuKernels::OutputMix::dry;
        case MixMode::removed:
            return CpuKernels::OutputMix::removed;
        case MixMode::blend:
        case MixMode::delayedInput:
            break;
    }
    return CpuKernels::OutputMix::blend;
}
} // namespace

void OutputMixer::mix (float* output, const float* dry, const float* wet, int count, MixMode mode, float wetFraction,
                       float outputFactor) noexcept
{
    if (mode == MixMode::delayedInput)
        std::copy_n (dry, count, output);
    else
        CpuKernels::active().mixAndClip (dry, wet, output, count, outputMixOf (mode), wetFraction, outputFactor);
}

} // namespace vel

#include "effect/InputSanitiser.h"

#include "engine/cpu/CpuKernels.h"

namespace vel
{

void InputSanitiser::sanitise (float* samples, int numSamples) noexcept
{
    CpuKernels::active().holdFinite (samples, numSamples, maxInputMagnitude);
}

} // namespace vel

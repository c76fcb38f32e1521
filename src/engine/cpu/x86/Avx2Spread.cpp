// Built with -mavx2 -mfma (eight floats a vector); called only when the processor has both.
#include "engine/cpu/SpreadLoop.h"
#include "engine/cpu/KernelSets.h"

namespace vel::avx2
{

void spreadDense (const float* raw, const float* kernel, int radius, float* spread, int begin, int end) noexcept
{
    spread_loop::spreadDense (raw, kernel, radius, spread, begin, end);
}

} // namespace vel::avx2

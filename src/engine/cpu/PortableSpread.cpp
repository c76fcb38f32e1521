/*
 * Forwards the dense spread unchanged to spread_loop, so the loop's preconditions on range and
 * radius apply here.
 */
#include "engine/cpu/KernelSets.h"

#include "engine/cpu/SpreadLoop.h"

namespace vel::portable
{

void spreadDense (const float* raw, const float* kernel, int radius, float* spread, int begin, int end) noexcept
{
    spread_loop::spreadDense (raw, kernel, radius, spread, begin, end);
}

} // namespace vel::portable

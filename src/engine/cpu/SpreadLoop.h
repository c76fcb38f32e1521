#pragma once

#include "engine/FloatVector.h"
#include "engine/cpu/CpuKernels.h"

// The dense Focus spreading, written once and built by the portable and the
// x86 kernels' source files, each with its own vector width. Everything here
// has internal linkage and no standard library template is used, so the
// copies built for different instruction sets can never be mixed up at link time.

namespace vel::spread_loop
{
namespace
{
using namespace FloatVector;

/** spread[j .. j + vectors × width) = min(0, weight[d] × raw[j + d] over |d| <= radius),
    every j + d a valid index; weights holds each tap's weight in every lane.
    The outputs stay in registers across all taps, so each is stored once
    rather than once per tap, and each weight is loaded once for several vectors. */
template <int vectors>
[[gnu::always_inline]] inline void spreadBlock (const float* raw, const Floats* weights, int radius, float* spread, int j) noexcept
{
    Floats deepest[static_cast<unsigned> (vectors)] = {};
    for (int d = -radius; d <= radius; ++d)
    {
        const Floats k = weights[d + radius];
        const float* source = raw + j + d;
        for (int v = 0; v < vectors; ++v)
            deepest[v] = min (deepest[v], k * load (source + v * width));
    }
    for (int v = 0; v < vectors; ++v)
        store (spread + j + v * width, deepest[v]);
}

/** What CpuKernels::spreadDense documents. */
void spreadDense (const float* raw, const float* kernel, int radius, float* spread, int begin, int end) noexcept
{
    // Broadcast once here: GCC builds a broadcast inside the tap loop lane by lane.
    Floats weights[CpuKernels::maxSpreadTaps];
    for (int d = -radius; d <= radius; ++d)
        weights[d + radius] = broadcast (kernel[d]);

    constexpr int wideBlock = 4; // vectors per block in the bulk of the array
    constexpr int wideStep = wideBlock * width;
    int j = begin;
    for (; j + wideStep <= end; j += wideStep)
        spreadBlock<wideBlock> (raw, weights, radius, spread, j);
    for (; j + width <= end; j += width)
        spreadBlock<1> (raw, weights, radius, spread, j);

    for (; j < end; ++j)
    {
        float deepest = 0.0f;
        for (int d = -radius; d <= radius; ++d)
            deepest = min (deepest, kernel[d] * raw[j + d]);
        spread[j] = deepest;
    }
}
} // namespace
} // namespace vel::spread_loop

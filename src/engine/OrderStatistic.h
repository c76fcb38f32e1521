#pragma once

#include "engine/cpu/CpuKernels.h"

namespace vel
{

/** Selection of the value at one rank of a short run of floats, with no
    branch inside its loops that depends on the data: on the spectra the
    envelope takes its medians from, a comparison-driven selection mispredicts
    about one branch in three, which costs more than all of its arithmetic. */
class OrderStatistic
{
public:
    /** Floats of work that select needs for a run of count values. */
    static constexpr int workSize (int count) noexcept { return 2 * (count + CpuKernels::selectWorkSlack); }

    /** The value that stands at index rank (0-based) when values[0 .. count)
        are put in increasing order: exactly what std::nth_element leaves
        there. values are not modified and nothing beyond values[count - 1] is
        read; work must hold workSize (count) floats, and nothing beyond that
        is written. Requires 0 <= rank < count and no NaN among the values. */
    static float select (const float* values, int count, int rank, float* work) noexcept
    {
        return CpuKernels::active().select (values, count, rank, work);
    }
};

} // namespace vel

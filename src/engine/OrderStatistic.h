#pragma once

namespace vel
{

/** Selection of the value at one rank of a short run of floats, without
    branches that depend on the data: on the spectra the envelope takes its
    medians from, a comparison-driven selection mispredicts about one branch in
    three, which costs more than all of its arithmetic. */
class OrderStatistic
{
public:
    /** The value that stands at index rank (0-based) when values[0 .. count)
        are put in increasing order: exactly what std::nth_element leaves
        there. values are not modified; work must hold 2 × count floats.
        Requires 0 <= rank < count and no NaN among the values. */
    static float select (const float* values, int count, int rank, float* work) noexcept;

private:
    static float selectByCounting (const float* values, int count, int rank) noexcept;
};

} // namespace vel

#pragma once

// The quickselect pivot, shared by the portable and the AVX2 build of
// OrderStatistic. Everything here has internal linkage and uses no standard
// library template, so each differently compiled source file keeps its own
// copy and the linker can never hand the portable code an AVX2 one.

namespace vel::pivot_choice
{
namespace
{
constexpr int nintherFrom = 64; // longer runs take the median of three medians of three

inline float smaller (float a, float b) noexcept { return b < a ? b : a; }
inline float larger (float a, float b) noexcept { return a < b ? b : a; }

/** Median of three values without branches. */
inline float medianOfThree (float a, float b, float c) noexcept
{
    return larger (smaller (a, b), smaller (larger (a, b), c));
}

/** A pivot near the run's median, which makes each round split it roughly in half. */
inline float choosePivot (const float* v, int count) noexcept
{
    if (count < nintherFrom)
        return medianOfThree (v[0], v[count / 2], v[count - 1]);

    const int step = count / 8;
    const int mid = count / 2;
    return medianOfThree (medianOfThree (v[0], v[step], v[2 * step]),
                          medianOfThree (v[mid - step], v[mid], v[mid + step]),
                          medianOfThree (v[count - 1 - 2 * step], v[count - 1 - step], v[count - 1]));
}
} // namespace
} // namespace vel::pivot_choice

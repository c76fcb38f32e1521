#include "engine/cpu/KernelSets.h"

#include <algorithm>
#include <limits>

#include "engine/FloatVector.h"
#include "engine/cpu/PivotChoice.h"

namespace vel::portable
{
namespace
{
using pivot_choice::choosePivot;

constexpr int countingAtOrBelow = FloatVector::width; // runs this short are ranked by counting, in one vector

/** The value that stands at index rank when the vector of values is sorted. */
float rankedAt (const float* values, int rank) noexcept
{
    using namespace FloatVector;
    const Floats v = load (values);
    Ints below {};
    Ints atOrBelow {};
    for (int j = 0; j < width; ++j)
    {
        const Floats other = broadcast (v[j]);
        below -= other < v; // a true comparison is -1
        atOrBelow -= other <= v;
    }

    const Ints ranks = Ints {} + rank;
    const Floats candidates = (below <= ranks) & (ranks < atOrBelow) ? v : broadcast (std::numeric_limits<float>::infinity());
    float result = candidates[0];
    for (int lane = 1; lane < width; ++lane)
        result = std::min (result, candidates[lane]); // every chosen lane holds the same value
    return result;
}

float selectByCounting (const float* values, int count, int rank) noexcept
{
    // values[i] is the answer when at most rank values lie below it and more
    // than rank lie at or below it. The run is padded to a full vector with
    // +inf, which lies below no value and so leaves every count alone, and
    // all lanes are counted at once: no loop depends on count.
    using namespace FloatVector;
    float padded[width];
    std::fill (padded, padded + width, std::numeric_limits<float>::infinity());
    std::copy (values, values + count, padded);
    return rankedAt (padded, rank);
}
} // namespace

float select (const float* values, int count, int rank, float* work) noexcept
{
    // Quickselect with a three-way partition into the other half of work.
    // Every element is written both to the front (values below the pivot) and
    // to the back (values above it); only the matching end advances, so the
    // loop has no data-dependent branch. The equal values form the gap in
    // between and are not stored: if the rank falls there, the pivot is it.
    // The pivot is one of the values, so every round shrinks the run.
    const float* source = values;
    float* buffers[2] = { work, work + count };
    int which = 0;

    while (count > countingAtOrBelow)
    {
        const float pivot = choosePivot (source, count);
        float* destination = buffers[which];
        int below = 0;
        int aboveStart = count;
        for (int i = 0; i < count; ++i)
        {
            const float x = source[i];
            destination[below] = x;
            destination[aboveStart - 1] = x; // at most the same slot as above, with the same value
            below += x < pivot ? 1 : 0;
            aboveStart -= x > pivot ? 1 : 0;
        }

        if (rank >= below && rank < aboveStart)
            return pivot;

        if (rank < below)
        {
            source = destination;
            count = below;
        }
        else
        {
            source = destination + aboveStart;
            rank -= aboveStart;
            count -= aboveStart;
        }
        which = 1 - which;
    }

    return selectByCounting (source, count, rank);
}

} // namespace vel::portable

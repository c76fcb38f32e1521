#include "engine/OrderStatistic.h"

#include <algorithm>

namespace vel
{
namespace
{
constexpr int countingAtOrBelow = 8; // runs this short are ranked by counting

/** Median of three values without branches. */
float medianOfThree (float a, float b, float c) noexcept
{
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}
} // namespace

float OrderStatistic::select (const float* values, int count, int rank, float* work) noexcept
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
        const float pivot = medianOfThree (source[0], source[count / 2], source[count - 1]);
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

float OrderStatistic::selectByCounting (const float* values, int count, int rank) noexcept
{
    // values[i] is the answer when fewer than rank + 1 values lie below it and
    // at least rank + 1 lie at or below it.
    float result = values[0];
    for (int i = 0; i < count; ++i)
    {
        int below = 0;
        int atOrBelow = 0;
        for (int j = 0; j < count; ++j)
        {
            below += values[j] < values[i] ? 1 : 0;
            atOrBelow += values[j] <= values[i] ? 1 : 0;
        }
        result = (below <= rank && rank < atOrBelow) ? values[i] : result;
    }
    return result;
}

} // namespace vel

// Built with -mavx2 -mfma; called only when the processor has AVX2.
// Everything here besides the entry point has internal linkage and no standard
// library template is used, so no AVX2 copy of an inline function can be
// picked by the linker for the portable code.
#include <immintrin.h>

#include <cstdint>

#include "engine/cpu/CpuKernels.h"
#include "engine/cpu/PivotChoice.h"
#include "engine/cpu/KernelSets.h"

namespace vel::avx2
{
namespace
{
using pivot_choice::choosePivot;
constexpr int width = 8; // floats per vector
constexpr float infinity = __builtin_inff();

/** For every 8-bit lane mask, the lane indices that move the chosen lanes, in
    order, to the front (low) or to the back (high) of a vector. */
struct PackTables
{
    std::uint8_t low[1 << width][width] {};
    std::uint8_t high[1 << width][width] {};
};

constexpr PackTables makePackTables() noexcept
{
    PackTables tables;
    for (int mask = 0; mask < (1 << width); ++mask)
    {
        int chosen = 0;
        for (int lane = 0; lane < width; ++lane)
            if ((mask & (1 << lane)) != 0)
                tables.low[mask][chosen++] = static_cast<std::uint8_t> (lane);

        for (int i = 0; i < chosen; ++i)
            tables.high[mask][width - chosen + i] = tables.low[mask][i];
    }
    return tables;
}

alignas (64) constexpr PackTables packTables = makePackTables();

__m256i permutation (const std::uint8_t (&lanes)[width]) noexcept
{
    return _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (lanes)));
}

/** The first count (< width) floats at source; the other lanes hold padding.
    The masked load touches only the chosen lanes' memory. */
__m256 loadFirst (const float* source, int count, float padding) noexcept
{
    alignas (64) static constexpr int lanesBelow[2 * width] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };
    const __m256i chosen = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lanesBelow + width - count));
    return _mm256_blendv_ps (_mm256_set1_ps (padding), _mm256_maskload_ps (source, chosen), _mm256_castsi256_ps (chosen));
}


struct Split
{
    int below;      // values below the pivot, at destination[0 .. below)
    int aboveStart; // values above it, at destination[aboveStart .. count + width)
};

/** Splits source[0 .. count) around the pivot into destination, which holds
    count + width floats; values equal to the pivot are dropped. Each vector's
    lower values are packed to the front of one store that advances the lower
    end, its higher values to the back of one that retreats the upper end.
    The lanes of a store that do not count land in the gap between the two
    ends, which stays at least width floats wide: one spare vector at the top
    plus the count of values still unread. */
Split partition (const float* source, int count, float pivot, float* destination) noexcept
{
    const __m256 pivot8 = _mm256_set1_ps (pivot);
    int below = 0;
    int aboveStart = count + width;

    auto split = [&] (__m256 v) {
        const auto lower = static_cast<unsigned> (_mm256_movemask_ps (_mm256_cmp_ps (v, pivot8, _CMP_LT_OQ)));
        const auto higher = static_cast<unsigned> (_mm256_movemask_ps (_mm256_cmp_ps (v, pivot8, _CMP_GT_OQ)));
        _mm256_storeu_ps (destination + below, _mm256_permutevar8x32_ps (v, permutation (packTables.low[lower])));
        _mm256_storeu_ps (destination + aboveStart - width, _mm256_permutevar8x32_ps (v, permutation (packTables.high[higher])));
        below += __builtin_popcount (lower);
        aboveStart -= __builtin_popcount (higher);
    };

    int i = 0;
    for (; i + width <= count; i += width)
        split (_mm256_loadu_ps (source + i));

    if (i < count) // padded with the pivot, which goes to neither end
        split (loadFirst (source + i, count - i, pivot));

    return { below, aboveStart };
}

/** The value at rank among values[0 .. count), count <= vectors × width, by
    counting: the answer is the least value with more than rank values at or
    below it. Every value is compared with every other, eight at a time. */
template <int vectors>
float selectByCounting (const float* values, int count, int rank) noexcept
{
    __m256 candidates[static_cast<unsigned> (vectors)];
    __m256i atOrBelow[static_cast<unsigned> (vectors)];
    // Unrolled so that the arrays live in registers, not on the stack.
#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v)
    {
        const int first = v * width;
        // Padding lanes are never counted, and +inf can only win where it is the answer.
        candidates[v] = first + width <= count ? _mm256_loadu_ps (values + first) : loadFirst (values + first, count - first, infinity);
        atOrBelow[v] = _mm256_setzero_si256();
    }

    for (int j = 0; j < count; ++j)
    {
        const __m256 other = _mm256_broadcast_ss (values + j);
#pragma GCC unroll 4
        for (int v = 0; v < vectors; ++v) // a true comparison is -1
            atOrBelow[v] = _mm256_sub_epi32 (atOrBelow[v], _mm256_castps_si256 (_mm256_cmp_ps (other, candidates[v], _CMP_LE_OQ)));
    }

    const __m256i rank8 = _mm256_set1_epi32 (rank);
    __m256 least = _mm256_set1_ps (infinity);
#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v)
    {
        const __m256 beyondRank = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (atOrBelow[v], rank8));
        least = _mm256_min_ps (least, _mm256_blendv_ps (_mm256_set1_ps (infinity), candidates[v], beyondRank));
    }

    __m128 half = _mm_min_ps (_mm256_castps256_ps128 (least), _mm256_extractf128_ps (least, 1));
    half = _mm_min_ps (half, _mm_movehl_ps (half, half));
    half = _mm_min_ss (half, _mm_shuffle_ps (half, half, 1));
    return _mm_cvtss_f32 (half);
}

// Counting costs count² / 8 comparisons, a round of partitioning a few
// cycles per vector plus a mispredicted branch: measured on spectra, counting
// wins up to four vectors.
constexpr int countingVectors = 4;
constexpr int countingAtOrBelow = countingVectors * width; // shorter runs are ranked by counting

static_assert (countingVectors == 4, "selectByCountingUpTo handles one to four vectors");

/** selectByCounting for count <= countingAtOrBelow, with as few vectors as the count needs. */
float selectByCountingUpTo (const float* values, int count, int rank) noexcept
{
    switch ((count + width - 1) / width)
    {
        case 1: return selectByCounting<1> (values, count, rank);
        case 2: return selectByCounting<2> (values, count, rank);
        case 3: return selectByCounting<3> (values, count, rank);
        default: return selectByCounting<4> (values, count, rank);
    }
}
} // namespace

float select (const float* values, int count, int rank, float* work) noexcept
{
    // Quickselect: each round splits the run around a pivot taken from it,
    // into the half of work the run is not in, until it is short enough to
    // rank by counting. Equal values are dropped by the split: if the rank
    // falls among them, the pivot is the answer.
    static_assert (CpuKernels::selectWorkSlack >= width, "partition stores whole vectors");
    const float* source = values;
    const int capacity = count + CpuKernels::selectWorkSlack;
    float* buffers[2] = { work, work + capacity };
    int which = 0;

    while (count > countingAtOrBelow)
    {
        const float pivot = choosePivot (source, count);
        float* destination = buffers[which];
        const Split split = partition (source, count, pivot, destination);
        const int aboveCount = count + width - split.aboveStart;
        const int firstAboveRank = count - aboveCount;

        if (rank < split.below)
        {
            source = destination;
            count = split.below;
        }
        else if (rank >= firstAboveRank)
        {
            source = destination + split.aboveStart;
            rank -= firstAboveRank;
            count = aboveCount;
        }
        else
        {
            return pivot;
        }
        which = 1 - which;
    }

    return selectByCountingUpTo (source, count, rank);
}

} // namespace vel::avx2

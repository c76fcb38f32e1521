// The envelope medians' selection on Highway, included once per target by
// SimdKernels.cpp. Per-target include guard, toggled by foreach_target.
#if defined(VELTRANE_SIMD_SELECT_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_SELECT_INL_H
#undef VELTRANE_SIMD_SELECT_INL_H
#else
#define VELTRANE_SIMD_SELECT_INL_H
#endif

#include <cstdint>

#include <hwy/highway.h>

#include "engine/cpu/SimdTails-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
namespace hn = hwy::HWY_NAMESPACE;

constexpr int nintherFrom = 64; // longer runs take the median of three medians of three
constexpr float infinity = __builtin_inff();

HWY_INLINE float smaller (float a, float b) { return b < a ? b : a; }
HWY_INLINE float larger (float a, float b) { return a < b ? b : a; }

/** Median of three values without branches. */
HWY_INLINE float medianOfThree (float a, float b, float c)
{
    return larger (smaller (a, b), smaller (larger (a, b), c));
}

/** A pivot near the run's median, which makes each round split it roughly in half. */
HWY_INLINE float choosePivot (const float* v, int count)
{
    if (count < nintherFrom)
        return medianOfThree (v[0], v[count / 2], v[count - 1]);

    const int step = count / 8;
    const int mid = count / 2;
    return medianOfThree (medianOfThree (v[0], v[step], v[2 * step]),
                          medianOfThree (v[mid - step], v[mid], v[mid + step]),
                          medianOfThree (v[count - 1 - 2 * step], v[count - 1 - step], v[count - 1]));
}

struct Split
{
    int below;      // values below the pivot, at destination[0 .. below)
    int aboveStart; // values above it, at destination[aboveStart .. count + width)
};

#if ! HWY_HAVE_SCALABLE && HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
// The x86 and NEON targets pack through their own tables of lane indices,
// read in place: Highway 1.0's Compress keeps its table in a local array that
// GCC copies to the stack on every call (1 KiB on AVX2), which made the
// partition several times slower than the compression itself; on AVX-512 the
// table measured faster than the native compression too. SVE has its own
// instruction, and the emulated targets have no registers to save.
constexpr int packLanes = maxFloats < 8 ? maxFloats : 8; // select works on at most eight lanes

// One 128-bit register (SSSE3, SSE4, NEON) permutes bytes in one instruction,
// so its tables hold byte indices; AVX2's and AVX-512's hold lane indices for their lane permute.
constexpr bool permutesBytes = HWY_MAX_BYTES == 16 && packLanes == 4;
constexpr int indexBytes = permutesBytes ? packLanes * static_cast<int> (sizeof (float)) : packLanes;

/** For every mask of packLanes bits, the indices that move the chosen lanes,
    in order, to the front (low) or to the back (high) of a vector. */
struct PackTables
{
    std::uint8_t low[1 << packLanes][indexBytes] {};
    std::uint8_t high[1 << packLanes][indexBytes] {};
    std::uint8_t count[1 << packLanes] {}; // chosen lanes: SSSE3 has no population count instruction
};

constexpr PackTables makePackTables()
{
    constexpr int bytesPerIndex = indexBytes / packLanes;
    PackTables tables;
    for (int mask = 0; mask < (1 << packLanes); ++mask)
    {
        int lanes[packLanes] {};
        int chosen = 0;
        for (int lane = 0; lane < packLanes; ++lane)
            if ((mask & (1 << lane)) != 0)
                lanes[chosen++] = lane;
        tables.count[mask] = static_cast<std::uint8_t> (chosen);
        for (int i = 0; i < packLanes; ++i)
        {
            // The chosen lanes in order; at the back, after packLanes - chosen lanes of lane 0.
            const int front = i < chosen ? lanes[i] : 0;
            const int back = i >= packLanes - chosen ? lanes[i - (packLanes - chosen)] : 0;
            for (int b = 0; b < bytesPerIndex; ++b)
            {
                tables.low[mask][i * bytesPerIndex + b] = static_cast<std::uint8_t> (front * bytesPerIndex + b);
                tables.high[mask][i * bytesPerIndex + b] = static_cast<std::uint8_t> (back * bytesPerIndex + b);
            }
        }
    }
    return tables;
}

alignas (64) constexpr PackTables packTables = makePackTables();

template <class D>
HWY_INLINE hn::Vec<D> permuted (D d, hn::Vec<D> v, const std::uint8_t (&indices)[indexBytes])
{
    if constexpr (permutesBytes)
    {
        const hn::Repartition<std::uint8_t, D> d8;
        return hn::BitCast (d, hn::TableLookupBytes (hn::BitCast (d8, v), hn::LoadU (d8, indices)));
    }
    else
    {
        const hn::Rebind<std::uint8_t, D> d8;
        const hn::RebindToSigned<D> di;
        const auto lanes = hn::BitCast (di, hn::PromoteTo (hn::RebindToUnsigned<D> {}, hn::LoadU (d8, indices)));
        return hn::TableLookupLanes (v, hn::IndicesFromVec (d, lanes));
    }
}

/** Adds the values of v below the pivots at the lower end, those above at the upper end. */
template <class D>
HWY_INLINE void place (D d, hn::Vec<D> v, hn::Vec<D> pivots, float* destination, Split& split)
{
    std::uint8_t lower = 0, higher = 0;
    hn::StoreMaskBits (d, hn::Lt (v, pivots), &lower);
    hn::StoreMaskBits (d, hn::Gt (v, pivots), &higher);
    hn::StoreU (permuted (d, v, packTables.low[lower]), d, destination + split.below);
    hn::StoreU (permuted (d, v, packTables.high[higher]), d, destination + split.aboveStart - packLanes);
    split.below += packTables.count[lower];
    split.aboveStart -= packTables.count[higher];
}

/** Packs the values of v within [lows, highs] after destination[0 .. kept), counts those below lows. */
template <class D>
HWY_INLINE void keepBetween (D d, hn::Vec<D> v, hn::Vec<D> lows, hn::Vec<D> highs, float* destination, int& kept, int& below)
{
    std::uint8_t under = 0, inside = 0;
    hn::StoreMaskBits (d, hn::Lt (v, lows), &under);
    hn::StoreMaskBits (d, hn::And (hn::Ge (v, lows), hn::Le (v, highs)), &inside);
    hn::StoreU (permuted (d, v, packTables.low[inside]), d, destination + kept);
    kept += packTables.count[inside];
    below += packTables.count[under];
}
#else
/** Adds the values of v below the pivots at the lower end, those above at the upper end. */
template <class D>
HWY_INLINE void place (D d, hn::Vec<D> v, hn::Vec<D> pivots, float* destination, Split& split)
{
    // SVE and the emulated targets: a compression and a whole store each.
    const auto lower = hn::Lt (v, pivots);
    hn::StoreU (hn::Compress (v, lower), d, destination + split.below);
    split.below += static_cast<int> (hn::CountTrue (d, lower));
    const auto higher = hn::Gt (v, pivots);
    const int numHigher = static_cast<int> (hn::CountTrue (d, higher));
    if (hn::CompressIsPartition<float>::value)
    {
        // The other lanes first, then the higher ones: a whole store that ends at the upper end.
        hn::StoreU (hn::CompressNot (v, higher), d, destination + split.aboveStart - static_cast<int> (hn::Lanes (d)));
        split.aboveStart -= numHigher;
    }
    else
    {
        split.aboveStart -= numHigher;
        hn::CompressBlendedStore (v, higher, d, destination + split.aboveStart);
    }
}

/** Packs the values of v within [lows, highs] after destination[0 .. kept), counts those below lows. */
template <class D>
HWY_INLINE void keepBetween (D d, hn::Vec<D> v, hn::Vec<D> lows, hn::Vec<D> highs, float* destination, int& kept, int& below)
{
    const auto inside = hn::And (hn::Ge (v, lows), hn::Le (v, highs));
    hn::StoreU (hn::Compress (v, inside), d, destination + kept);
    kept += static_cast<int> (hn::CountTrue (d, inside));
    below += static_cast<int> (hn::CountTrue (d, hn::Lt (v, lows)));
}
#endif

/** source[first .. count), fewer than a vector, padded with padding. A whole
    vector that ends at count where the run has one: loadFirst assembles its
    lanes on the stack, and the vector load that reads them back waits for
    those stores to retire, a stall per run. */
template <class D>
HWY_INLINE hn::Vec<D> loadTail (D d, const float* source, int first, int count, float padding)
{
    const int width = static_cast<int> (hn::Lanes (d));
    const int remaining = count - first;
    if (count >= width)
        return hn::IfThenElse (hn::FirstN (d, static_cast<size_t> (width - remaining)), hn::Set (d, padding),
                               hn::LoadU (d, source + count - width));
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    // AVX2's and AVX-512's masked loads read nothing beyond the run.
    const auto present = hn::FirstN (d, static_cast<size_t> (remaining));
    return hn::IfThenElse (present, hn::MaskedLoad (present, d, source + first), hn::Set (d, padding));
#else
    return loadFirst (d, source + first, remaining, padding);
#endif
}

/** Splits source[0 .. count) around the pivot into destination, which holds
    count + width floats; values equal to the pivot are dropped. Each vector's
    lower values are packed to the front of one store that advances the lower
    end, its higher values to the back of one that retreats the upper end
    (or, where the target's compression is not a partition, stored alone
    below it). The lanes of a whole store that do not count
    land in the gap between the two ends, which stays at least width floats
    wide: one spare vector at the top plus the count of values still unread. */
template <class D>
HWY_INLINE Split partition (D d, const float* source, int count, float pivot, float* destination)
{
    const int width = static_cast<int> (hn::Lanes (d));
    const auto pivots = hn::Set (d, pivot);
    Split split { 0, count + width };
    int i = 0;
    for (; i + width <= count; i += width)
        place (d, hn::LoadU (d, source + i), pivots, destination, split);
    if (i < count) // padded with the pivot, which goes to neither end
        place (d, loadTail (d, source, i, count, pivot), pivots, destination, split);
    return split;
}

/** Vector v of the candidates values[0 .. count), padded with +inf: padding
    lanes are never counted, and +inf can only win where it is the answer. */
template <class D>
HWY_INLINE hn::Vec<D> candidatesAt (D d, const float* values, int count, int v)
{
    const int width = static_cast<int> (hn::Lanes (d));
    const int first = v * width;
    return first + width <= count ? hn::LoadU (d, values + first) : loadTail (d, values, first, count, infinity);
}

/** -1 in the lanes where other <= candidate, 0 elsewhere. */
template <class D>
HWY_INLINE hn::Vec<hn::RebindToSigned<D>> atOrBelow (D d, hn::Vec<D> other, hn::Vec<D> candidate)
{
    return hn::BitCast (hn::RebindToSigned<D> {}, hn::VecFromMask (d, hn::Le (other, candidate)));
}

/** The candidates with more than rank values at or below them; +inf elsewhere. */
template <class D>
HWY_INLINE hn::Vec<D> beyondRank (D d, hn::Vec<hn::RebindToSigned<D>> atOrBelowCount, hn::Vec<hn::RebindToSigned<D>> ranks,
                                  hn::Vec<D> candidates)
{
    return hn::IfThenElse (hn::RebindMask (d, hn::Gt (atOrBelowCount, ranks)), candidates, hn::Set (d, infinity));
}

/** The value at rank among values[0 .. count), count <= vectors × width, by
    counting: the answer is the least value with more than rank values at or
    below it. Every value is compared with every other, a vector at a time.
    The vectors are named, not an array: SVE's vectors cannot form one. */
template <int vectors, class D>
HWY_INLINE float selectByCounting (D d, const float* values, int count, int rank)
{
    static_assert (vectors >= 1 && vectors <= 4, "one to four vectors");
    const hn::RebindToSigned<D> di;
    const auto c0 = candidatesAt (d, values, count, 0);
    const auto c1 = vectors > 1 ? candidatesAt (d, values, count, 1) : c0;
    const auto c2 = vectors > 2 ? candidatesAt (d, values, count, 2) : c0;
    const auto c3 = vectors > 3 ? candidatesAt (d, values, count, 3) : c0;

    auto n0 = hn::Zero (di), n1 = n0, n2 = n0, n3 = n0;
    for (int j = 0; j < count; ++j)
    {
        const auto other = hn::Set (d, values[j]);
        n0 = hn::Sub (n0, atOrBelow (d, other, c0));
        if (vectors > 1)
            n1 = hn::Sub (n1, atOrBelow (d, other, c1));
        if (vectors > 2)
            n2 = hn::Sub (n2, atOrBelow (d, other, c2));
        if (vectors > 3)
            n3 = hn::Sub (n3, atOrBelow (d, other, c3));
    }

    const auto ranks = hn::Set (di, rank);
    auto least = beyondRank (d, n0, ranks, c0);
    if (vectors > 1)
        least = hn::Min (least, beyondRank (d, n1, ranks, c1));
    if (vectors > 2)
        least = hn::Min (least, beyondRank (d, n2, ranks, c2));
    if (vectors > 3)
        least = hn::Min (least, beyondRank (d, n3, ranks, c3));
    return extremeLane<false> (d, least);
}

// Counting costs count² / width comparisons, a round of partitioning a few
// cycles per vector plus a mispredicted branch: measured on spectra, counting
// wins up to four vectors of eight.
constexpr int countingVectors = 4;
constexpr int countingAtMost = 32;

/** selectByCounting with as few vectors as the count needs. */
template <class D>
HWY_INLINE float selectByCountingUpTo (D d, const float* values, int count, int rank)
{
    const int width = static_cast<int> (hn::Lanes (d));
    switch ((count + width - 1) / width)
    {
        case 1: return selectByCounting<1> (d, values, count, rank);
        case 2: return selectByCounting<2> (d, values, count, rank);
        case 3: return selectByCounting<3> (d, values, count, rank);
        default: return selectByCounting<countingVectors> (d, values, count, rank);
    }
}

// Ranking the sample takes two vectors of eight; on four lanes it measured
// costlier than the shorter run saves, so narrower targets only split.
constexpr int sampleSize = 16;
constexpr int bracketSpread = 2; // sample ranks on either side of the wanted one

struct Bracket
{
    int kept;  // values within the pivots, at destination[0 .. kept)
    int below; // values under them
};

/** Packs the values of source[0 .. count) within [low, high] into
    destination (count + width floats) and counts those below low. */
template <class D>
HWY_INLINE Bracket keepWithin (D d, const float* source, int count, float low, float high, float* destination)
{
    const auto lows = hn::Set (d, low);
    const auto highs = hn::Set (d, high);
    const int width = static_cast<int> (hn::Lanes (d));
    Bracket result { 0, 0 };
    int i = 0;
    for (; i + width <= count; i += width)
        keepBetween (d, hn::LoadU (d, source + i), lows, highs, destination, result.kept, result.below);
    if (i < count) // padded with NaN, which is neither below nor within
        keepBetween (d, loadTail (d, source, i, count, __builtin_nanf ("")), lows, highs, destination, result.kept, result.below);
    return result;
}

/** Packs the values of source[0 .. count) between two pivots that a sample
    of it places around rank into destination (count + width floats): one
    stream of stores instead of a split's two, and a far shorter run when
    the pivots hold the rank between them. */
template <class D>
HWY_INLINE Bracket bracket (D d, const float* source, int count, int rank, float* destination)
{
    HWY_ALIGN float sample[sampleSize];
    for (int i = 0; i < sampleSize; ++i)
        sample[i] = source[(2 * i + 1) * count / (2 * sampleSize)];
    const int centre = rank * sampleSize / count;
    const int lowRank = centre - bracketSpread < 0 ? 0 : centre - bracketSpread;
    const int highRank = centre + bracketSpread >= sampleSize ? sampleSize - 1 : centre + bracketSpread;
    return keepWithin (d, source, count, selectByCountingUpTo (d, sample, sampleSize, lowRank),
                       selectByCountingUpTo (d, sample, sampleSize, highRank), destination);
}

// At most eight lanes: on AVX-512 sixteen measured slower, as the runs are short.
using SelectTag = hn::CappedTag<float, 8>;

/** The longest run that select ranks by counting alone. */
HWY_INLINE int countedUpTo()
{
    const int width = static_cast<int> (hn::Lanes (SelectTag {}));
    return width * countingVectors < countingAtMost ? width * countingVectors : countingAtMost;
}

/** Whether a first pass that keeps only the values near the rank pays for a
    run this long: not on four lanes, where it measured slower, nor for runs
    that are counted anyway. */
HWY_INLINE bool bracketsFirst (int count)
{
    return 2 * static_cast<int> (hn::Lanes (SelectTag {})) >= sampleSize && count > countedUpTo();
}

/** Quickselect on source[0 .. count): each round splits the run around a
    pivot taken from it, into the buffer the run is not in, until it is short
    enough to rank by counting. Equal values are dropped by the split: if the
    rank falls among them, the pivot is the answer. */
HWY_INLINE float selectFrom (const float* source, int count, int rank, float* const (&buffers)[2], int which)
{
    const SelectTag d;
    const int width = static_cast<int> (hn::Lanes (d));
    while (count > countedUpTo())
    {
        const float pivot = choosePivot (source, count);
        float* destination = buffers[which];
        const Split split = partition (d, source, count, pivot, destination);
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

    return selectByCountingUpTo (d, source, count, rank);
}

float select (const float* values, int count, int rank, float* work) noexcept
{
    const SelectTag d;
    const int capacity = count + CpuKernels::selectWorkSlack;
    float* const buffers[2] = { work, work + capacity };

    if (bracketsFirst (count))
    {
        // A first pass keeps only the values near the rank when the sample brackets it.
        const Bracket near = bracket (d, values, count, rank, buffers[0]);
        if (rank >= near.below && rank < near.below + near.kept)
            return selectFrom (buffers[0], near.kept, rank - near.below, buffers, 1);
    }
    return selectFrom (values, count, rank, buffers, 0);
}

// A median moves little from one frame to the next: the values within this
// much of the last frame's usually hold the new one, and far fewer than a
// sample's bracket keeps.
constexpr float hintReachDb = 1.5f;

/** As select, with a guess near the answer; only the time depends on it. */
float selectNear (const float* values, int count, int rank, float* work, float hint) noexcept
{
    if (bracketsFirst (count))
    {
        const SelectTag d;
        const int capacity = count + CpuKernels::selectWorkSlack;
        float* const buffers[2] = { work, work + capacity };
        const Bracket near = keepWithin (d, values, count, hint - hintReachDb, hint + hintReachDb, buffers[0]);
        if (rank >= near.below && rank < near.below + near.kept)
            return selectFrom (buffers[0], near.kept, rank - near.below, buffers, 1);
    }
    return select (values, count, rank, work);
}
} // namespace
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

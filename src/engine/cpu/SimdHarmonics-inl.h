// The harmonic stage's searches, smoothing and bright trim on Highway,
// included once per target by SimdKernels.cpp. Per-target include guard,
// toggled by foreach_target.
#if defined(VELTRANE_SIMD_HARMONICS_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_HARMONICS_INL_H
#undef VELTRANE_SIMD_HARMONICS_INL_H
#else
#define VELTRANE_SIMD_HARMONICS_INL_H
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

constexpr float ruledOutLevel = -__builtin_inff();

HWY_INLINE float lesserOf (float a, float b) { return b < a ? b : a; }

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_HAVE_SCALABLE
// One instruction packs the marked lanes into a register (its store form is
// microcoded on some processors, so the register is stored whole).
constexpr bool packsNatively = true;
#else
// Highway 1.0's Compress copies its table to the stack on every call under
// GCC, so the others pack four lanes at a time through a table read in place.
constexpr bool packsNatively = false;
#endif

/** For every set of marked lanes among four, their lane numbers in increasing
    order (zeros after them) and how many there are. */
struct QuadLists
{
    std::int32_t lanes[16][4] {};
    std::uint8_t counts[16] {};
};

constexpr QuadLists makeQuadLists()
{
    QuadLists lists;
    for (int mask = 0; mask < 16; ++mask)
    {
        int count = 0;
        for (int lane = 0; lane < 4; ++lane)
            if ((mask >> lane) & 1)
                lists.lanes[mask][count++] = lane;
        lists.counts[mask] = static_cast<std::uint8_t> (count);
    }
    return lists;
}
constexpr QuadLists quadLists = makeQuadLists();

/** Lanes of bins b .. b + width that are candidate peaks. */
template <class D>
HWY_INLINE hn::Mask<D> candidatesAt (D d, const float* level, const float* excess, int b, hn::Vec<D> minExcess,
                                     hn::Vec<D> minLevel)
{
    const auto l = hn::LoadU (d, level + b);
    const auto localMaximum = hn::And (hn::And (hn::Ge (l, hn::LoadU (d, level + b - 1)), hn::Ge (l, hn::LoadU (d, level + b + 1))),
                                       hn::And (hn::Ge (l, hn::LoadU (d, level + b - 2)), hn::Ge (l, hn::LoadU (d, level + b + 2))));
    return hn::And (localMaximum, hn::And (hn::Gt (hn::LoadU (d, excess + b), minExcess), hn::Gt (l, minLevel)));
}

/** Appends the bins (from b) of the marked lanes to bins, and where the
    target packs natively their levels to levels too; returns how many.
    Writes a whole vector beyond them. */
template <class D, class VI>
HWY_INLINE int appendMarked (D d, hn::Mask<D> marked, VI laneNumbers, const float* level, int b, int* bins, float* levels)
{
    const hn::RebindToSigned<D> di;
    if constexpr (packsNatively)
    {
        const auto markedBins = hn::Add (laneNumbers, hn::Set (di, b));
        hn::StoreU (hn::Compress (markedBins, hn::RebindMask (di, marked)), di, bins);
        hn::StoreU (hn::Compress (hn::LoadU (d, level + b), marked), d, levels);
        return static_cast<int> (hn::CountTrue (d, marked));
    }
    else
    {
        std::uint8_t bits[(maxFloats + 7) / 8] {};
        hn::StoreMaskBits (d, marked, bits);
        const hn::CappedTag<std::int32_t, 4> dq;
        const int width = static_cast<int> (hn::Lanes (d));
        const int quadWidth = static_cast<int> (hn::Lanes (dq)); // four but on the scalar target
        int count = 0;
        for (int quad = 0; quad < width; quad += quadWidth)
        {
            const int mask = (bits[quad / 8] >> (quad % 8)) & ((1 << quadWidth) - 1);
            hn::StoreU (hn::Add (hn::LoadU (dq, quadLists.lanes[mask]), hn::Set (dq, b + quad)), dq, bins + count);
            count += quadLists.counts[mask];
        }
        return count;
    }
}

int listPeakCandidates (const float* level, const float* excess, int first, int last, float minExcessDb, float minLevelDb,
                        int* bins, float* levels) noexcept
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const int width = static_cast<int> (hn::Lanes (d));
    const auto minExcess = hn::Set (d, minExcessDb);
    const auto minLevel = hn::Set (d, minLevelDb);
    const auto laneNumbers = hn::Iota (di, 0); // once: Highway builds it through memory

    int count = 0;
    int b = first;
    for (; b + width - 1 <= last; b += width)
        count += appendMarked (d, candidatesAt (d, level, excess, b, minExcess, minLevel), laneNumbers, level, b, bins + count,
                               levels + count);

    if (b <= last)
    {
        if (last + 1 - first >= width)
        {
            // The last vector overlaps the one before it; lanes already listed are left out.
            const int start = last + 1 - width;
            const auto fresh = hn::RebindMask (d, hn::Gt (laneNumbers, hn::Set (di, b - 1 - start)));
            const auto marked = hn::And (fresh, candidatesAt (d, level, excess, start, minExcess, minLevel));
            count += appendMarked (d, marked, laneNumbers, level, start, bins + count, levels + count);
        }
        else
        {
            for (; b <= last; ++b)
            {
                const float l = level[b];
                bins[count] = b;
                levels[count] = l;
                count += (l >= level[b - 2]) & (l >= level[b - 1]) & (l >= level[b + 1]) & (l >= level[b + 2])
                         & (excess[b] > minExcessDb) & (l > minLevelDb);
            }
            return count;
        }
    }
    if constexpr (! packsNatively)
        for (int i = 0; i < count; ++i)
            levels[i] = level[bins[i]];
    return count;
}

/** Index of the first of the highest levels, or -1 when all are ruled out. */
int loudestCandidate (const float* levels, int count)
{
    const hn::ScalableTag<float> d;
    const int width = static_cast<int> (hn::Lanes (d));
    float h = ruledOutLevel;
    if (count >= width)
    {
        auto highestPerLane = hn::LoadU (d, levels);
        for (int i = width; i + width <= count; i += width)
            highestPerLane = hn::Max (highestPerLane, hn::LoadU (d, levels + i));
        // The rest through a last vector overlapping the one before: a maximum may see a level twice.
        highestPerLane = hn::Max (highestPerLane, hn::LoadU (d, levels + count - width));
        h = extremeLane<true> (d, highestPerLane);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            h = levels[i] > h ? levels[i] : h;
    }
    if (h == ruledOutLevel)
        return -1;

    const auto highest = hn::Set (d, h);
    int i = 0;
    for (; i + width <= count; i += width)
    {
        const intptr_t lane = hn::FindFirstTrue (d, hn::Eq (hn::LoadU (d, levels + i), highest));
        if (lane >= 0)
            return i + static_cast<int> (lane);
    }
    while (levels[i] != h)
        ++i;
    return i;
}

int selectPeaks (const int* bins, float* levels, int count, int minSpacing, int maxPeaks, int* chosen) noexcept
{
    int taken = 0;
    while (taken < maxPeaks)
    {
        const int loudest = loudestCandidate (levels, count);
        if (loudest < 0)
            break;

        chosen[taken++] = loudest;
        const int bin = bins[loudest];
        for (int i = loudest; i >= 0 && bin - bins[i] < minSpacing; --i)
            levels[i] = ruledOutLevel;
        for (int i = loudest + 1; i < count && bins[i] - bin < minSpacing; ++i)
            levels[i] = ruledOutLevel;
    }
    return taken;
}

/** The windows of one vector at once, a lane each: every step reads the
    next bin of every window, held at its last bin once past it (which then
    cannot be strictly higher again), and only a strictly higher level takes
    a lane's place, so each keeps its first maximum. */
template <class D, class DI>
HWY_INLINE void loudestOfVector (D d, DI di, const float* level, hn::Vec<DI> lo, hn::Vec<DI> hi, float floorDb, int* bins,
                                 float* levels)
{
    const int steps = hn::GetLane (hn::MaxOfLanes (di, hn::Sub (hi, lo)));
    auto highest = hn::Set (d, floorDb);
    auto found = hi;
    for (int k = 0; k <= steps; ++k)
    {
        const auto b = hn::Min (hn::Add (lo, hn::Set (di, k)), hi);
        const auto v = hn::GatherIndex (d, level, b);
        const auto higher = hn::Gt (v, highest);
        found = hn::IfThenElse (hn::RebindMask (di, higher), b, found);
        highest = hn::IfThenElse (higher, v, highest);
    }
    hn::StoreU (found, di, bins);
    hn::StoreU (highest, d, levels);
}

void loudestInWindows (const float* level, const int* lo, const int* hi, int count, float floorDb, int* bins,
                       float* levels) noexcept
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const int width = static_cast<int> (hn::Lanes (d));
    int i = 0;
    for (; i + width <= count; i += width)
        loudestOfVector (d, di, level, hn::LoadU (di, lo + i), hn::LoadU (di, hi + i), floorDb, bins + i, levels + i);

    if (i < count)
    {
        // The last few windows, the spare lanes repeating the last of them.
        HWY_ALIGN std::int32_t tailLo[maxFloats], tailHi[maxFloats], tailBins[maxFloats];
        HWY_ALIGN float tailLevels[maxFloats];
        for (int k = 0; k < width; ++k)
        {
            const int source = i + k < count ? i + k : count - 1;
            tailLo[k] = lo[source];
            tailHi[k] = hi[source];
        }
        loudestOfVector (d, di, level, hn::Load (di, tailLo), hn::Load (di, tailHi), floorDb, tailBins, tailLevels);
        for (int k = 0; i + k < count; ++k)
        {
            bins[i + k] = tailBins[k];
            levels[i + k] = tailLevels[k];
        }
    }
}

template <class V>
HWY_INLINE V meanOfFive (V a, V b, V c, V e, V f, V five)
{
    return hn::Div (hn::Add (hn::Add (hn::Add (hn::Add (a, b), c), e), f), five);
}

void fiveBinMeans (const float* r, float* smoothed, int begin, int end) noexcept
{
    const hn::ScalableTag<float> d;
    const int width = static_cast<int> (hn::Lanes (d));
    const auto five = hn::Set (d, 5.0f);
    int i = begin;
    for (; i + width <= end; i += width)
        hn::StoreU (meanOfFive (hn::LoadU (d, r + i - 2), hn::LoadU (d, r + i - 1), hn::LoadU (d, r + i), hn::LoadU (d, r + i + 1),
                                hn::LoadU (d, r + i + 2), five),
                    d, smoothed + i);
    for (; i < end; ++i)
        smoothed[i] = ((((r[i - 2] + r[i - 1]) + r[i]) + r[i + 1]) + r[i + 2]) / 5.0f;
}

/** b < a ? b : a per lane: a +0 in a stays against -0. x86's minimum
    instruction is exactly that with its operands swapped; others select. */
template <class V>
HWY_INLINE V lesser (V a, V b)
{
#if HWY_ARCH_X86
    return hn::Min (b, a);
#else
    return hn::IfThenElse (hn::Lt (b, a), b, a);
#endif
}

/** The bright trim of a vector of bins. Taking -v only where it is below
    the reduction folds the trim's minimum into its one select. */
template <class D>
HWY_INLINE hn::Vec<D> trimmedAt (D d, hn::Vec<D> excess, hn::Vec<D> reduction, hn::Vec<D> cap, hn::Vec<D> knee, hn::Vec<D> slope)
{
    const auto v = lesser (cap, hn::Mul (hn::Sub (excess, knee), slope));
    const auto cut = hn::Neg (v);
    const auto trims = hn::And (hn::And (hn::Ge (excess, knee), hn::Gt (v, hn::Zero (d))), hn::Lt (cut, reduction));
    return hn::IfThenElse (trims, cut, reduction);
}

void brightTrim (const float* excess, float* reduction, int begin, int end, float capDb, float kneeDb, float slope) noexcept
{
    const hn::ScalableTag<float> d;
    const int width = static_cast<int> (hn::Lanes (d));
    const auto cap = hn::Set (d, capDb), knee = hn::Set (d, kneeDb), factor = hn::Set (d, slope);
    int b = begin;
    for (; b + width <= end; b += width)
        hn::StoreU (trimmedAt (d, hn::LoadU (d, excess + b), hn::LoadU (d, reduction + b), cap, knee, factor), d, reduction + b);
    for (; b < end; ++b)
    {
        const float v = lesserOf (capDb, (excess[b] - kneeDb) * slope);
        if (excess[b] >= kneeDb && v > 0.0f)
            reduction[b] = lesserOf (reduction[b], -v);
    }
}
template <class D>
HWY_INLINE void cutsOfVector (D d, hn::Vec<D> best, hn::Vec<D> floor, hn::Vec<D> envelopeThere, hn::Vec<D> weight,
                              hn::Vec<D> minExcess, hn::Vec<D> amount, hn::Vec<D> maxCut, float* excess, float* applied)
{
    const auto e = hn::Sub (best, envelopeThere);
    const auto cut = lesser (maxCut, hn::Mul (hn::Mul (hn::Sub (e, minExcess), amount), weight));
    const auto cuts = hn::And (hn::And (hn::Ge (e, minExcess), hn::Ge (best, floor)), hn::Gt (cut, hn::Zero (d)));
    hn::StoreU (e, d, excess);
    hn::StoreU (hn::Mul (cut, hn::IfThenElseZero (cuts, hn::Set (d, 1.0f))), d, applied);
}

void harmonicCuts (const int* bins, const float* levels, const float* envelope, const float* weights, const float* floorsDb,
                   int count, float minExcessDb, float amount, float maxCutDb, float* excess, float* applied) noexcept
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const int width = static_cast<int> (hn::Lanes (d));
    const auto minExcess = hn::Set (d, minExcessDb), scale = hn::Set (d, amount), maxCut = hn::Set (d, maxCutDb);
    int i = 0;
    for (; i + width <= count; i += width)
        cutsOfVector (d, hn::LoadU (d, levels + i), hn::LoadU (d, floorsDb + i), hn::GatherIndex (d, envelope, hn::LoadU (di, bins + i)),
                      hn::LoadU (d, weights + i), minExcess, scale, maxCut, excess + i, applied + i);
    for (; i < count; ++i)
    {
        const float e = levels[i] - envelope[bins[i]];
        const float cut = lesserOf (maxCutDb, (e - minExcessDb) * amount * weights[i]);
        const bool cuts = (e >= minExcessDb) & (levels[i] >= floorsDb[i]) & (cut > 0.0f);
        excess[i] = e;
        applied[i] = cut * static_cast<float> (cuts);
    }
}
} // namespace
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

// Partial vectors at the end of an array, for the Highway kernels; included
// once per target. Nothing beyond the array is read or written.
#if defined(VELTRANE_SIMD_TAILS_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_TAILS_INL_H
#undef VELTRANE_SIMD_TAILS_INL_H
#else
#define VELTRANE_SIMD_TAILS_INL_H
#endif

#include <hwy/highway.h>

#include "engine/cpu/CpuKernels.h"

HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
namespace hn = hwy::HWY_NAMESPACE;

/** Floats in this target's widest vector. */
constexpr int maxFloats = HWY_MAX_BYTES / sizeof (float);
static_assert (maxFloats <= CpuKernels::maxVectorFloats, "CpuKernels' slack covers every vector");

/** The first count (< the vector's width) floats at source; the other lanes hold padding. */
template <class D>
HWY_INLINE hn::Vec<D> loadFirst (D d, const float* source, int count, float padding)
{
    HWY_ALIGN float lanes[maxFloats];
    const int width = static_cast<int> (hn::Lanes (d));
    for (int i = 0; i < width; ++i)
        lanes[i] = i < count ? source[i] : padding;
    return hn::Load (d, lanes);
}

/** Stores the first count (< the vector's width) lanes of value. */
template <class D>
HWY_INLINE void storeFirst (D d, hn::Vec<D> value, float* destination, int count)
{
    HWY_ALIGN float lanes[maxFloats];
    hn::Store (value, d, lanes);
    for (int i = 0; i < count; ++i)
        destination[i] = lanes[i];
}

/** The greatest lane of v, or the least. Highway 1.0's emulated 128-bit
    target starts its maximum (minimum) of lanes at the lowest (largest)
    finite float, which would lose an infinity. */
template <bool greatest, class D>
HWY_INLINE float extremeLane (D d, hn::Vec<D> v)
{
#if HWY_TARGET == HWY_EMU128
    HWY_ALIGN float lanes[maxFloats];
    hn::Store (v, d, lanes);
    float extreme = lanes[0];
    for (size_t i = 1; i < hn::Lanes (d); ++i)
        extreme = (greatest ? lanes[i] > extreme : lanes[i] < extreme) ? lanes[i] : extreme;
    return extreme;
#else
    if constexpr (greatest)
        return hn::GetLane (hn::MaxOfLanes (d, v));
    else
        return hn::GetLane (hn::MinOfLanes (d, v));
#endif
}
} // namespace
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

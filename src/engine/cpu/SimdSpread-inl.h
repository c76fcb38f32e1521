// The dense Focus spreading on Highway, included once per target by
// SimdKernels.cpp. Per-target include guard, toggled by foreach_target.
#if defined(VELTRANE_SIMD_SPREAD_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_SPREAD_INL_H
#undef VELTRANE_SIMD_SPREAD_INL_H
#else
#define VELTRANE_SIMD_SPREAD_INL_H
#endif

#include <hwy/highway.h>

#include "engine/cpu/SimdTails-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
namespace hn = hwy::HWY_NAMESPACE;

/** The deeper of the tapered cuts at distance t either side and the deepest
    so far. The taper is positive, so tapering the deeper of the two cuts
    rounds to the same value as the deeper of the two tapered cuts, with
    half the products. Where all are zero the result may be -0 rather than
    the scalar code's +0: the same attenuation. */
template <class D>
HWY_INLINE hn::Vec<D> deeperPair (D d, hn::Vec<D> weight, const float* centre, int t, hn::Vec<D> deepest)
{
    return hn::Min (deepest, hn::Mul (weight, hn::Min (hn::LoadU (d, centre - t), hn::LoadU (d, centre + t))));
}

/** spread[j .. j + vectors × width) = min(0, kernel[d] × raw[j + d] over |d| <= radius),
    every j + d a valid index, weights[t × width ..] holding kernel[t] in
    every lane. The outputs stay in registers across all taps, so each is
    stored once rather than once per tap, and each weight is broadcast once
    for several vectors. Named vectors: SVE's cannot form an array. */
template <int vectors, class D>
HWY_INLINE void spreadBlock (D d, const float* raw, const float* weights, int radius, float* spread, int j)
{
    static_assert (vectors == 1 || vectors == 4, "one vector or four");
    const int width = static_cast<int> (hn::Lanes (d));
    const float* centre = raw + j;
    const auto middle = hn::Load (d, weights);
    auto a0 = hn::Min (hn::Zero (d), hn::Mul (middle, hn::LoadU (d, centre)));
    auto a1 = vectors == 4 ? hn::Min (hn::Zero (d), hn::Mul (middle, hn::LoadU (d, centre + width))) : a0;
    auto a2 = vectors == 4 ? hn::Min (hn::Zero (d), hn::Mul (middle, hn::LoadU (d, centre + 2 * width))) : a0;
    auto a3 = vectors == 4 ? hn::Min (hn::Zero (d), hn::Mul (middle, hn::LoadU (d, centre + 3 * width))) : a0;
    for (int t = 1; t <= radius; ++t)
    {
        const auto weight = hn::Load (d, weights + t * width);
        a0 = deeperPair (d, weight, centre, t, a0);
        if (vectors == 4)
        {
            a1 = deeperPair (d, weight, centre + width, t, a1);
            a2 = deeperPair (d, weight, centre + 2 * width, t, a2);
            a3 = deeperPair (d, weight, centre + 3 * width, t, a3);
        }
    }
    hn::StoreU (a0, d, spread + j);
    if (vectors == 4)
    {
        hn::StoreU (a1, d, spread + j + width);
        hn::StoreU (a2, d, spread + j + 2 * width);
        hn::StoreU (a3, d, spread + j + 3 * width);
    }
}

void spreadDense (const float* raw, const float* kernel, int radius, float* spread, int begin, int end) noexcept
{
    const hn::ScalableTag<float> d;
    const int width = static_cast<int> (hn::Lanes (d));

    // Each weight in every lane once, rather than a broadcast per tap and block
    // (two instructions on SSE); the kernel is symmetric, so the weights for
    // t = 0 .. radius serve both sides.
    HWY_ALIGN float weights[(CpuKernels::maxSpreadTaps / 2 + 1) * maxFloats];
    for (int t = 0; t <= radius; ++t)
        hn::Store (hn::Set (d, kernel[t]), d, weights + t * width);

    constexpr int wideBlock = 4; // vectors per block in the bulk of the array
    int j = begin;
    for (; j + wideBlock * width <= end; j += wideBlock * width)
        spreadBlock<wideBlock> (d, raw, weights, radius, spread, j);
    for (; j + width <= end; j += width)
        spreadBlock<1> (d, raw, weights, radius, spread, j);

    for (; j < end; ++j)
    {
        float deepest = 0.0f;
        for (int t = -radius; t <= radius; ++t)
        {
            const float tapered = kernel[t] * raw[j + t];
            deepest = tapered < deepest ? tapered : deepest;
        }
        spread[j] = deepest;
    }
}
} // namespace
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

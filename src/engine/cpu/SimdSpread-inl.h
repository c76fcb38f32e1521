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

/** The deeper of a tapered cut and the deepest so far. Where both are zero
    the result may be -0 rather than the scalar code's +0: the same attenuation. */
template <class D>
HWY_INLINE hn::Vec<D> deeper (D d, hn::Vec<D> weight, const float* source, hn::Vec<D> deepest)
{
    return hn::Min (deepest, hn::Mul (weight, hn::LoadU (d, source)));
}

/** spread[j .. j + vectors × width) = min(0, kernel[d] × raw[j + d] over |d| <= radius),
    every j + d a valid index. The outputs stay in registers across all taps,
    so each is stored once rather than once per tap, and each weight is
    broadcast once for several vectors. Named vectors: SVE's cannot form an array. */
template <int vectors, class D>
HWY_INLINE void spreadBlock (D d, const float* raw, const float* weights, int radius, float* spread, int j)
{
    static_assert (vectors == 1 || vectors == 4, "one vector or four");
    const int width = static_cast<int> (hn::Lanes (d));
    auto a0 = hn::Zero (d), a1 = a0, a2 = a0, a3 = a0;
    for (int t = -radius; t <= radius; ++t)
    {
        const float* source = raw + j + t;
        const auto weight = hn::Load (d, weights + (t + radius) * width);
        a0 = deeper (d, weight, source, a0);
        if (vectors == 4)
        {
            a1 = deeper (d, weight, source + width, a1);
            a2 = deeper (d, weight, source + 2 * width, a2);
            a3 = deeper (d, weight, source + 3 * width, a3);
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
    // (two instructions on SSE).
    HWY_ALIGN float weights[CpuKernels::maxSpreadTaps * maxFloats];
    for (int t = -radius; t <= radius; ++t)
        hn::Store (hn::Set (d, kernel[t]), d, weights + (t + radius) * width);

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

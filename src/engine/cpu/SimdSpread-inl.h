// The dense Focus spreading on Highway, included once per target by
// SimdKernels.cpp. Per-target include guard, toggled by foreach_target.
#if defined(VELTRANE_SIMD_SPREAD_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_SPREAD_INL_H
#undef VELTRANE_SIMD_SPREAD_INL_H
#else
#define VELTRANE_SIMD_SPREAD_INL_H
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
namespace hn = hwy::HWY_NAMESPACE;

/** The deeper of a tapered cut and the deepest so far; a +0 so far is kept
    against a tapered -0 on x86, as the scalar min does (NEON's minimum
    prefers -0, which is the same attenuation). */
template <class D>
HWY_INLINE hn::Vec<D> deeper (D d, float weight, const float* source, hn::Vec<D> deepest)
{
    return hn::Min (hn::Mul (hn::Set (d, weight), hn::LoadU (d, source)), deepest);
}

/** spread[j .. j + vectors × width) = min(0, kernel[d] × raw[j + d] over |d| <= radius),
    every j + d a valid index. The outputs stay in registers across all taps,
    so each is stored once rather than once per tap, and each weight is
    broadcast once for several vectors. Named vectors: SVE's cannot form an array. */
template <int vectors, class D>
HWY_INLINE void spreadBlock (D d, const float* raw, const float* kernel, int radius, float* spread, int j)
{
    static_assert (vectors == 1 || vectors == 4, "one vector or four");
    const int width = static_cast<int> (hn::Lanes (d));
    auto a0 = hn::Zero (d), a1 = a0, a2 = a0, a3 = a0;
    for (int t = -radius; t <= radius; ++t)
    {
        const float* source = raw + j + t;
        a0 = deeper (d, kernel[t], source, a0);
        if (vectors == 4)
        {
            a1 = deeper (d, kernel[t], source + width, a1);
            a2 = deeper (d, kernel[t], source + 2 * width, a2);
            a3 = deeper (d, kernel[t], source + 3 * width, a3);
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
    constexpr int wideBlock = 4; // vectors per block in the bulk of the array
    int j = begin;
    for (; j + wideBlock * width <= end; j += wideBlock * width)
        spreadBlock<wideBlock> (d, raw, kernel, radius, spread, j);
    for (; j + width <= end; j += width)
        spreadBlock<1> (d, raw, kernel, radius, spread, j);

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

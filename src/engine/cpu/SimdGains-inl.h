// The per-bin passes from cuts to gains on Highway, included once per target
// by SimdKernels.cpp after SimdDecibels-inl.h. Per-target include guard, toggled by foreach_target.
#if defined(VELTRANE_SIMD_GAINS_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_GAINS_INL_H
#undef VELTRANE_SIMD_GAINS_INL_H
#else
#define VELTRANE_SIMD_GAINS_INL_H
#endif

#include <hwy/highway.h>

#include "engine/cpu/SimdDecibels-inl.h"
#include "engine/cpu/SimdTails-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
namespace hn = hwy::HWY_NAMESPACE;

// Minima here are selects on a comparison, as std::min: on equal operands
// (+0 against -0) the first is kept, which the target's own minimum does not promise.

/** std::min (a, b) per lane. */
template <class D>
HWY_INLINE hn::Vec<D> lesser (hn::Vec<D> a, hn::Vec<D> b)
{
    return hn::IfThenElse (hn::Lt (b, a), b, a);
}

/** Runs body (d, k) over [0, n) a vector at a time and body (d1, k) for the
    last few floats, one at a time, so no kernel needs padding. */
template <class Body>
HWY_INLINE void forEachVector (int n, Body body)
{
    const hn::ScalableTag<float> d;
    const hn::CappedTag<float, 1> d1;
    const int width = static_cast<int> (hn::Lanes (d));
    int k = 0;
    for (; k + width <= n; k += width)
        body (d, k);
    for (; k < n; ++k)
        body (d1, k);
}

/** The cut of each lane: -min (maxReduction, (excess - threshold) × amount) where positive, +0 elsewhere. */
template <class D>
HWY_INLINE hn::Vec<D> cutsOf (D d, hn::Vec<D> excess, float threshold, float maxReduction, float amount)
{
    const auto d0 = hn::Sub (excess, hn::Set (d, threshold));
    const auto cut = hn::Neg (lesser<D> (hn::Set (d, maxReduction), hn::Mul (d0, hn::Set (d, amount))));
    return hn::IfThenElseZero (hn::Gt (d0, hn::Zero (d)), cut);
}

int thresholdCuts (const float* excess, float* raw, int n, float threshold, float maxReduction, float amount) noexcept
{
    // Cut lanes counted as -1 each in a vector, summed once at the end: a
    // count per vector would be a library call where the target has no
    // population count instruction (SSSE3).
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const int width = static_cast<int> (hn::Lanes (d));
    auto negativeCounts = hn::Zero (di);
    int j = 0;
    for (; j + width <= n; j += width)
    {
        const auto cuts = cutsOf (d, hn::LoadU (d, excess + j), threshold, maxReduction, amount);
        hn::StoreU (cuts, d, raw + j);
        negativeCounts = hn::Add (negativeCounts, hn::BitCast (di, hn::VecFromMask (d, hn::Lt (cuts, hn::Zero (d)))));
    }
    int count = -static_cast<int> (hn::GetLane (hn::SumOfLanes (di, negativeCounts)));

    const hn::CappedTag<float, 1> d1;
    for (; j < n; ++j)
    {
        const auto cut = cutsOf (d1, hn::LoadU (d1, excess + j), threshold, maxReduction, amount);
        hn::StoreU (cut, d1, raw + j);
        count += hn::GetLane (cut) < 0.0f ? 1 : 0;
    }
    return count;
}

void deeperGains (const float* a, const float* b, float* total, float* gains, int n) noexcept
{
    forEachVector (n, [&] (auto d, int k) {
        const auto deeper = lesser<decltype (d)> (hn::LoadU (d, a + k), hn::LoadU (d, b + k));
        hn::StoreU (deeper, d, total + k);
        hn::StoreU (ToGain {}(d, deeper), d, gains + k);
    });
}

void smoothGains (float* smoothed, const float* target, float* gains, int n, float attack, float release) noexcept
{
    forEachVector (n, [&] (auto d, int k) {
        const auto s = hn::LoadU (d, smoothed + k), t = hn::LoadU (d, target + k);
        const auto coefficient = hn::IfThenElse (hn::Gt (s, t), hn::Set (d, attack), hn::Set (d, release));
        const auto next = hn::Add (s, hn::Mul (hn::Sub (t, s), coefficient));
        hn::StoreU (next, d, smoothed + k);
        hn::StoreU (next, d, gains + k);
    });
}

void scaleBins (float* spectrum, const float* gains, int n) noexcept
{
    // A vector of gains scales two vectors of interleaved bins, each gain
    // applied to a real and an imaginary part.
    const hn::ScalableTag<float> d;
    const int width = static_cast<int> (hn::Lanes (d));
    int k = 0;
    for (; k + width <= n; k += width)
    {
        const auto g = hn::LoadU (d, gains + k);
        hn::Vec<decltype (d)> re, im;
        hn::LoadInterleaved2 (d, spectrum + 2 * k, re, im);
        hn::StoreInterleaved2 (hn::Mul (re, g), hn::Mul (im, g), d, spectrum + 2 * k);
    }
    for (; k < n; ++k)
    {
        spectrum[2 * k] *= gains[k];
        spectrum[2 * k + 1] *= gains[k];
    }
}
} // namespace
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

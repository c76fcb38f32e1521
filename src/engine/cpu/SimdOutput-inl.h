// The effect's per-sample loops on Highway (the input's hold, the output's mix
// and clipper), included once per target by SimdKernels.cpp. Per-target
// include guard, toggled by foreach_target.
#if defined(VELTRANE_SIMD_OUTPUT_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_OUTPUT_INL_H
#undef VELTRANE_SIMD_OUTPUT_INL_H
#else
#define VELTRANE_SIMD_OUTPUT_INL_H
#endif

#include <hwy/highway.h>

#include "engine/cpu/SimdGains-inl.h"

// Limits samples in place and, as a separate step, combines a dry and a wet buffer into one
// scaled, soft-clipped output. The mixing entry point turns its mode into a small function object
// and hands it to a shared loop, which loads both inputs, mixes, applies the output factor and
// clips last. Nothing is kept between calls.
HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
namespace hn = hwy::HWY_NAMESPACE;

void holdFinite (float* samples, int n, float limit) noexcept
{
    forEachVector (n, [&] (auto d, int i) {
        const auto x = hn::LoadU (d, samples + i);
        const auto high = hn::Set (d, limit), low = hn::Set (d, -limit);
        const auto held = hn::IfThenElse (hn::Lt (x, low), low, hn::IfThenElse (hn::Lt (high, x), high, x));
        // NaN and both infinities give NaN here, which equals nothing, so those lanes become 0. An
        // infinity is therefore silenced, not held at the limit.
        const auto finite = hn::Eq (hn::Sub (x, x), hn::Zero (d)); // x - x is 0 exactly when x is finite
        hn::StoreU (hn::IfThenElseZero (finite, held), d, samples + i);
    });
}

/** The baseline's softClipOf on every lane. */
template <class D>
HWY_INLINE hn::Vec<D> softClipped (D d, hn::Vec<D> x)
{
    // Above 1 the curve is 1 + (x - 1) / (1 + (x - 1) / 2), mirrored below -1: 2 gives about
    // 1.667, and large finite values approach 3.
    const auto one = hn::Set (d, 1.0f), half = hn::Set (d, 0.5f);
    const auto isAbove = hn::Gt (x, one);
    const auto numerator = hn::IfThenElse (isAbove, hn::Sub (x, one), hn::Add (x, one));
    const auto denominator = hn::IfThenElse (isAbove, hn::Add (one, hn::Mul (half, hn::Sub (x, one))),
                                             hn::Add (one, hn::Mul (half, hn::Sub (hn::Set (d, -1.0f), x))));
    // Every lane divides, even those within ±1, where x = 1 gives 2 / 0; the selection below
    // discards those quotients.
    const auto quotient = hn::Div (numerator, denominator);
    return hn::IfThenElse (isAbove, hn::Add (one, quotient),
                           hn::IfThenElse (hn::Lt (x, hn::Neg (one)), hn::Sub (quotient, one), x));
}

template <class Mix>
HWY_INLINE void mixAndClipWith (const float* dry, const float* wet, float* output, int n, float outputFactor, Mix mix)
{
    forEachVector (n, [&] (auto d, int i) {
        const auto y = hn::Mul (mix (d, hn::LoadU (d, dry + i), hn::LoadU (d, wet + i)), hn::Set (d, outputFactor));
        // Samples within ±1 pass unchanged, which spares the clipper's
        // division in all but the loudest passages.
        const auto one = hn::Set (d, 1.0f);
        const bool anyOutside = ! hn::AllFalse (d, hn::Or (hn::Gt (y, one), hn::Lt (y, hn::Neg (one))));
        // One sample outside sends the whole vector through the clipper, which returns its other
        // lanes unchanged.
        hn::StoreU (anyOutside ? softClipped (d, y) : y, d, output + i);
    });
}

void mixAndClip (const float* dry, const float* wet, float* output, int n, CpuKernels::OutputMix mix, float wetFraction,
                 float outputFactor) noexcept
{
    // Choosing the mode here gives each its own loop, with no branch per sample. The shared loop
    // loads wet in every mode, so it must hold n samples even for dry.
    switch (mix)
    {
        case CpuKernels::OutputMix::dry:
            mixAndClipWith (dry, wet, output, n, outputFactor, [] (auto, auto d, auto) { return d; });
            break;
        case CpuKernels::OutputMix::removed:
            mixAndClipWith (dry, wet, output, n, outputFactor, [] (auto, auto d, auto w) { return hn::Sub (d, w); });
            break;
        case CpuKernels::OutputMix::blend:
            // A fraction of 0.25 takes dry 0.8 and wet 0.4 to 0.7.
            mixAndClipWith (dry, wet, output, n, outputFactor, [wetFraction] (auto tag, auto d, auto w) {
                return hn::Add (d, hn::Mul (hn::Sub (w, d), hn::Set (tag, wetFraction)));
            });
            break;
    }
}
} // namespace
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

// The envelope through the medians, and the excess above it, on Highway;
// included once per target by SimdKernels.cpp. Per-target include guard, toggled by foreach_target.
#if defined(VELTRANE_SIMD_ENVELOPE_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_ENVELOPE_INL_H
#undef VELTRANE_SIMD_ENVELOPE_INL_H
#else
#define VELTRANE_SIMD_ENVELOPE_INL_H
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
namespace hn = hwy::HWY_NAMESPACE;

/** Bins [begin, end) of the envelope and the excess over it, the envelope
    given per vector by level (d, j) and per bin by level (d1, j); both in one
    pass, so the excess costs no second pass over the levels. */
template <class Level>
HWY_INLINE void envelopeOver (const float* values, float* envelope, float* excess, int begin, int end, Level level)
{
    const hn::ScalableTag<float> d;
    const hn::CappedTag<float, 1> d1;
    const int width = static_cast<int> (hn::Lanes (d));
    int j = begin;
    for (; j + width <= end; j += width)
    {
        const auto e = level (d, j);
        hn::StoreU (e, d, envelope + j);
        hn::StoreU (hn::Sub (hn::LoadU (d, values + j), e), d, excess + j);
    }
    for (; j < end; ++j)
    {
        const auto e = level (d1, j);
        hn::StoreU (e, d1, envelope + j);
        hn::StoreU (hn::Sub (hn::LoadU (d1, values + j), e), d1, excess + j);
    }
}

void envelope (const float* values, const int* centres, const float* medians, const float* positions, int count,
               float* envelope, float* excess, int n) noexcept
{
    const auto flatAt = [values, envelope, excess] (int begin, int end, float median) {
        envelopeOver (values, envelope, excess, begin, end, [median] (auto d, int) { return hn::Set (d, median); });
    };

    const int lastCentre = centres[count - 1];
    flatAt (0, centres[0] + 1 < n ? centres[0] + 1 : n, medians[0]);

    const int lineEnd = lastCentre < n - 1 ? lastCentre : n - 1;
    for (int r = 0; r + 1 < count; ++r)
    {
        const float m0 = medians[r];
        const float step = medians[r + 1] - m0;
        const int end = centres[r + 1] < lineEnd ? centres[r + 1] : lineEnd;
        envelopeOver (values, envelope, excess, centres[r] + 1, end + 1, [m0, step, positions] (auto d, int j) {
            return hn::Add (hn::Set (d, m0), hn::Mul (hn::Set (d, step), hn::LoadU (d, positions + j)));
        });
    }

    if (lastCentre + 1 < n)
        flatAt (lastCentre + 1, n, medians[count - 1]);
}
} // namespace
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

// The envelope's medians on Highway, included once per target by
// SimdKernels.cpp after SimdSelect-inl.h. Per-target include guard, toggled by foreach_target.
#if defined(VELTRANE_SIMD_MEDIANS_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_MEDIANS_INL_H
#undef VELTRANE_SIMD_MEDIANS_INL_H
#else
#define VELTRANE_SIMD_MEDIANS_INL_H
#endif

#include <hwy/highway.h>

#include "engine/cpu/SimdSelect-inl.h"
#include "engine/cpu/SimdTails-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
namespace hn = hwy::HWY_NAMESPACE;

/** The length of span's run, values[lo .. min (hi, last)]; 0 or less when empty. */
HWY_INLINE int runLength (const CpuKernels::BinSpan& span, int last)
{
    return (span.hi < last ? span.hi : last) - span.lo + 1;
}

// Ranking a vector of the short low runs at once, one run per lane, measured
// no faster than selecting in each: the long runs at the top take most of the time.
// What medians holds on entry, the last frame's, guides each selection.
void medians (const float* values, const CpuKernels::BinSpan* spans, int count, int last, float* medians, float* work) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const int lo = spans[k].lo;
        const int m = runLength (spans[k], last);
        medians[k] = m > 0 ? selectNear (values + lo, m, m / 2, work, medians[k]) : values[lo];
    }
}
} // namespace
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

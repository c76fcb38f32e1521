// The windowing of a frame and its overlap-add on Highway, included once per
// target by SimdKernels.cpp. Per-target include guard, toggled by foreach_target.
#if defined(VELTRANE_SIMD_WINDOWS_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_WINDOWS_INL_H
#undef VELTRANE_SIMD_WINDOWS_INL_H
#else
#define VELTRANE_SIMD_WINDOWS_INL_H
#endif

#include <hwy/highway.h>

#include "engine/cpu/SimdGains-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
namespace hn = hwy::HWY_NAMESPACE;

void multiply (const float* a, const float* b, float* product, int n) noexcept
{
    forEachVector (n, [&] (auto d, int i) { hn::StoreU (hn::Mul (hn::LoadU (d, a + i), hn::LoadU (d, b + i)), d, product + i); });
}

void multiplyAdd (const float* a, const float* b, float* accumulator, int n) noexcept
{
    // A product, then a sum: never fused, so every target adds the same rounded product.
    forEachVector (n, [&] (auto d, int i) {
        const auto product = hn::Mul (hn::LoadU (d, a + i), hn::LoadU (d, b + i));
        hn::StoreU (hn::Add (hn::LoadU (d, accumulator + i), product), d, accumulator + i);
    });
}
} // namespace
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

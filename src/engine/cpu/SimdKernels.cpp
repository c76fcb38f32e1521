// The SIMD kernels, written once on Highway and compiled here for every
// instruction set it targets: foreach_target includes this file again per
// target, each time inside that target's namespace and attributes. Only
// Highway's per-target namespaces get target attributes; nothing in them
// uses a standard library template, so no inline function built for a wider
// instruction set can be merged with a baseline copy (cmake/CheckWeakSymbols.cmake
// checks the object).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/cpu/SimdKernels.cpp"
#include <hwy/foreach_target.h> // must come before highway.h
#include <hwy/highway.h>

#include "engine/cpu/SimdKernels.h"
#include "engine/cpu/SimdDecibels-inl.h"
#include "engine/cpu/SimdSelect-inl.h"
#include "engine/cpu/SimdSpread-inl.h"
#include "engine/cpu/SimdMedians-inl.h"
#include "engine/cpu/SimdEnvelope-inl.h"
#include "engine/cpu/SimdGains-inl.h"
#include "engine/cpu/SimdHarmonics-inl.h"
#include "engine/cpu/SimdWindows-inl.h"
#include "engine/cpu/SimdOutput-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
constexpr TargetKernels kernels { HWY_TARGET, { nullptr, levelsDb, dbToGain, gainToDb, select, spreadDense, medians,
                                                  thresholdCuts, deeperGains, smoothGains, scaleBins, envelope,
                                                  listPeakCandidates, selectPeaks, loudestInWindows, fiveBinMeans, brightTrim,
                                                  harmonicCuts, multiply, multiplyAdd, holdFinite, mixAndClip } };
} // namespace

const TargetKernels* kernelsHere()
{
    return &kernels;
}
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vel::simd
{
HWY_EXPORT (kernelsHere);

int compiledTargets (const TargetKernels* (&tables)[maxTargets])
{
    // Highway's table of the compiled targets, best first, with a null entry
    // for each one not compiled; the last, the fallback, may repeat the
    // baseline target. Where there are several, entry 0 is the library's own
    // first-call dispatcher, not a target.
    const auto& table = HWY_DISPATCH_TABLE (kernelsHere);
    constexpr int entries = sizeof (table) / sizeof (table[0]);
    int count = 0;
    for (int i = entries > 1 ? 1 : 0; i < entries && count < maxTargets; ++i)
    {
        if (table[i] == nullptr)
            continue;
        const TargetKernels* kernels = table[i]();
        bool listed = false;
        for (int j = 0; j < count; ++j)
            listed = listed || tables[j] == kernels;
        if (! listed)
            tables[count++] = kernels;
    }
    return count;
}
} // namespace vel::simd
#endif

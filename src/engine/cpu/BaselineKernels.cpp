/*
 * Computes the engine's per-bin and per-sample arithmetic with plain scalar loops. Callers own
 * every array, scratch space included, and nothing is kept between calls. Some kernels build on
 * others: medians ranks its windows through select, and deeperGains converts its result through
 * dbToGain. The peak search has an order to respect, since selectPeaks relies on the ascending
 * bins that listPeakCandidates writes and destroys the levels it is given.
 */
#include "engine/cpu/BaselineKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/cpu/SoftClip.h"

// The reference kernels: one bin at a time, in double precision where it
// matters, written for clarity rather than speed. Every SIMD table is tested
// against these, and VELTRANE_CPU=baseline runs the whole engine on them.

namespace vel::baseline
{
namespace
{
constexpr float levelFloor = 1e-9f; // bounds an empty bin at -180 dB
constexpr float gainFloor = 1e-9f;
constexpr float dbToGainExponent = 0.05f;
// Loses every strict comparison, so a level set to this can never be picked again.
constexpr float ruledOut = -std::numeric_limits<float>::infinity();

/** b < a ? b : a, the tie rule every table keeps (a +0 in a stays against -0). */
float lesser (float a, float b) noexcept
{
    return b < a ? b : a;
}

/** 20·log10 (x), correctly rounded but for the rarest ties. */
float amplitudeDb (float x) noexcept
{
    return static_cast<float> (20.0 * std::log10 (static_cast<double> (x)));
}
} // namespace

void levelsDb (const float* spectrum, float* levels, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
        // The floor is added after the root, so silence gives a finite level instead of log10 (0).
        // For re = 3 and im = 4 the magnitude 5 gives about 13.98 dB.
        levels[k] = amplitudeDb (std::sqrt (re * re + im * im) + levelFloor);
    }
}

void dbToGain (const float* db, float* gains, int n) noexcept
{
    // The exponent is formed in float and only the power in double: -20 dB becomes -1, then a gain
    // of 0.1.
    for (int k = 0; k < n; ++k)
        gains[k] = static_cast<float> (std::pow (10.0, static_cast<double> (db[k] * dbToGainExponent)));
}

void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept
{
    // A NaN gain fails the comparison and also gets floorDb.
    for (int k = 0; k < n; ++k)
        db[k] = gains[k] > gainFloor ? amplitudeDb (gains[k]) : floorDb;
}

// Returns the value that ascending order would put at the zero-based rank, which must be below
// count. The partial sort happens in work, which needs room for count floats, so values stays as
// it was.
float select (const float* values, int count, int rank, float* work) noexcept
{
    std::copy (values, values + count, work);
    std::nth_element (work, work + rank, work + count);
    return work[rank];
}

// kernel points at its centre weight and is indexed from -radius to radius. raw must be readable
// radius bins beyond both ends of the range.
void spreadDense (const float* raw, const float* kernel, int radius, float* spread, int begin, int end) noexcept
{
    for (int j = begin; j < end; ++j)
    {
        // Starting from 0 means the result is never positive. A cut of -6 one bin away with weight
        // 0.5 contributes -3 here, and the deepest contribution wins; they are not summed.
        float deepest = 0.0f;
        for (int d = -radius; d <= radius; ++d)
            deepest = std::min (deepest, kernel[d] * raw[j + d]);
        spread[j] = deepest;
    }
}

void medians (const float* values, const CpuKernels::BinSpan* spans, int count, int last, float* medians, float* work) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const int lo = spans[k].lo;
        // The window is cut off at last. With lo = 10, hi = 15 and last = 13, m is 4 and rank 2
        // picks the third smallest, the upper of the two middle values. If nothing remains,
        // values[lo] is used, so lo must be readable even then.
        const int m = std::min (spans[k].hi, last) - lo + 1;
        medians[k] = m > 0 ? select (values + lo, m, m / 2, work) : values[lo];
    }
}

int thresholdCuts (const float* excess, float* raw, int n, float threshold, float maxReduction, float amount) noexcept
{
    int count = 0;
    for (int j = 0; j < n; ++j)
    {
        const float d = excess[j] - threshold;
        // With threshold 4, amount 0.5 and maxReduction 2, an excess of 10 gives 6 · 0.5 = 3,
        // capped to a cut of -2. The count takes in only bins that end up below zero.
        raw[j] = d > 0.0f ? -std::min (maxReduction, d * amount) : 0.0f;
        count += raw[j] < 0.0f ? 1 : 0;
    }
    return count;
}

void deeperGains (const float* a, const float* b, float* total, float* gains, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        total[k] = std::min (a[k], b[k]);
    dbToGain (total, gains, n);
}

void smoothGains (float* smoothed, const float* target, float* gains, int n, float attack, float release) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        // Both values are read before either write, so gains may be the same array as target. A
        // falling gain uses attack, a rising one release: from 1 towards 0.5 with attack 0.5 the
        // result is 0.75.
        const float s = smoothed[k], t = target[k];
        smoothed[k] = gains[k] = s + (t - s) * (s > t ? attack : release);
    }
}

void scaleBins (float* spectrum, const float* gains, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        spectrum[2 * k] *= gains[k];
        spectrum[2 * k + 1] *= gains[k];
    }
}

void envelope (const float* values, const int* centres, const float* medians, const float* positions, int count,
               float* envelope, float* excess, int n) noexcept
{
    // At the first centre the line gives its median exactly (position 0), so
    // it joins the bins below; a single centre then needs no line at all.
    const int firstCentre = centres[0];
    // count must be at least 1, and the centres must ascend.
    const int lastCentre = centres[count - 1];
    std::fill (envelope, envelope + std::min (firstCentre + 1, n), medians[0]);

    // Between centres r and r + 1, bins c0 + 1 .. c1 take the line from one median to the next.
    const int lineEnd = std::min (lastCentre, n - 1);
    for (int r = 0; r + 1 < count; ++r)
    {
        // positions is indexed by bin and holds the fraction of the way to the next centre.
        // Between medians -40 and -32, position 0.5 gives -36.
        const float m0 = medians[r];
        const float step = medians[r + 1] - m0;
        for (int j = centres[r] + 1; j <= std::min (centres[r + 1], lineEnd); ++j)
            envelope[j] = m0 + step * positions[j];
    }

    if (lastCentre + 1 < n)
        std::fill (envelope + lastCentre + 1, envelope + n, medians[count - 1]);

    for (int j = 0; j < n; ++j)
        excess[j] = values[j] - envelope[j];
}

int listPeakCandidates (const float* level, const float* excess, int first, int last, float minExcessDb, float minLevelDb,
                        int* bins, float* levels) noexcept
{
    int count = 0;
    for (int b = first; b <= last; ++b)
    {
        const float l = level[b];
        // Two neighbours are read on each side, so first must be at least 2 and last + 2 a valid
        // bin. Ties pass, so every bin of a flat top can be listed.
        if (l >= level[b - 2] && l >= level[b - 1] && l >= level[b + 1] && l >= level[b + 2] && excess[b] > minExcessDb
            && l > minLevelDb)
        {
            bins[count] = b;
            levels[count++] = l;
        }
    }
    return count;
}

// Writes indices into bins, not bin numbers, loudest first. For bins 10, 12, 20 at -10, -5, -8 dB
// and a spacing of 5, index 1 is taken, bin 10 is ruled out as too close, and index 2 follows.
int selectPeaks (const int* bins, float* levels, int count, int minSpacing, int maxPeaks, int* chosen) noexcept
{
    int taken = 0;
    while (taken < maxPeaks)
    {
        int loudest = -1;
        float highest = ruledOut;
        for (int i = 0; i < count; ++i)
            if (levels[i] > highest)
            {
                highest = levels[i];
                loudest = i;
            }
        if (loudest < 0)
            break;

        chosen[taken++] = loudest;
        const int bin = bins[loudest];
        // This walk starts at the chosen peak itself, so minSpacing must be at least 1 to keep it
        // from being picked again. Both walks stop at the first bin far enough away, which is why
        // bins must ascend.
        for (int i = loudest; i >= 0 && bin - bins[i] < minSpacing; --i)
            levels[i] = ruledOut;
        for (int i = loudest + 1; i < count && bins[i] - bin < minSpacing; ++i)
            levels[i] = ruledOut;
    }
    return taken;
}

void loudestInWindows (const float* level, const int* lo, const int* hi, int count, float floorDb, int* bins,
                       float* levels) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // When nothing in the window exceeds floorDb, the result is its upper end at floorDb.
        // Equal levels keep the lowest bin.
        int bin = hi[i];
        float highest = floorDb;
        for (int b = lo[i]; b <= hi[i]; ++b)
            if (level[b] > highest)
            {
                highest = level[b];
                bin = b;
            }
        bins[i] = bin;
        levels[i] = highest;
    }
}

void fiveBinMeans (const float* r, float* smoothed, int begin, int end) noexcept
{
    // Float addition is not associative, so another grouping could change the last bit. smoothed
    // must not overlap r, whose earlier bins are still needed.
    for (int i = begin; i < end; ++i)
        smoothed[i] = ((((r[i - 2] + r[i - 1]) + r[i]) + r[i + 1]) + r[i + 2]) / 5.0f;
}

void brightTrim (const float* excess, float* reduction, int begin, int end, float capDb, float kneeDb, float slope) noexcept
{
    for (int b = begin; b < end; ++b)
    {
        // With kneeDb 6, slope 0.5 and capDb 2, an excess of 12 gives 3, capped to 2. The bin then
        // keeps the deeper of its existing reduction and -2.
        const float v = lesser (capDb, (excess[b] - kneeDb) * slope);
        if (excess[b] >= kneeDb && v > 0.0f)
            reduction[b] = lesser (reduction[b], -v);
    }
}

void harmonicCuts (const int* bins, const float* levels, const float* envelope, const float* weights, const float* floorsDb,
                   int count, float minExcessDb, float amount, float maxCutDb, float* excess, float* applied) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float e = levels[i] - envelope[bins[i]];
        const float d = lesser (maxCutDb, (e - minExcessDb) * amount * weights[i]);
        // The excess is reported whether or not the harmonic is cut; a refused cut is multiplied
        // to zero.
        const bool cuts = e >= minExcessDb && levels[i] >= floorsDb[i] && d > 0.0f;
        excess[i] = e;
        applied[i] = d * (cuts ? 1.0f : 0.0f);
    }
}

void multiply (const float* a, const float* b, float* product, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        product[i] = a[i] * b[i];
}

void multiplyAdd (const float* a, const float* b, float* accumulator, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        accumulator[i] += a[i] * b[i];
}

void holdFinite (float* samples, int n, float limit) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float held = x < -limit ? -limit : (limit < x ? limit : x);
        // An infinite sample becomes 0 rather than the limit, as does NaN, because x - x is then
        // NaN.
        samples[i] = x - x == 0.0f ? held : 0.0f; // x - x is 0 exactly when x is finite
    }
}

void mixAndClip (const float* dry, const float* wet, float* output, int n, CpuKernels::OutputMix mix, float wetFraction,
                 float outputFactor) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // Both inputs are read before the write, so output may be the same array as dry or wet.
        // wetFraction matters only in the blended case, where 0 gives dry; outputFactor scales all
        // three before the clip.
        const float d = dry[i], w = wet[i];
        const float mixed = mix == CpuKernels::OutputMix::dry       ? d
                            : mix == CpuKernels::OutputMix::removed ? d - w
                                                                    : d + (w - d) * wetFraction;
        output[i] = softClipOf (mixed * outputFactor);
    }
}

} // namespace vel::baseline

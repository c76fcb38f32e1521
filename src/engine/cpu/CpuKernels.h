#pragma once

#include <string_view>
#include <vector>

namespace vel
{

/** The engine's processor-specific work: one table of kernels per
    instruction set, and the one place that chooses among them.

    The baseline table is plain scalar C++, the reference every other table
    is tested against. The others are one SIMD source built by Highway for
    each instruction set it targets (SSSE3, SSE4, AVX2, AVX-512 on x86; NEON,
    SVE on arm64). The choice is made once, on first use (the engine asks at
    construction, off the audio thread): the fastest table the processor runs,
    unless the environment variable VELTRANE_CPU names another one ("baseline",
    or a target in lower case: "ssse3", "sse4", "avx2", "avx3", "neon", ...). */
struct CpuKernels
{
    /** levelsDb[k] = 20·log10(|bin k| + 1e-9) of n complex bins stored
        interleaved (real, imaginary). Within one ulp of the exact value. */
    using LevelsDb = void (const float* interleavedSpectrum, float* levelsDb, int n) noexcept;

    /** gains[k] = 10^(db[k] · 0.05). Within one ulp. */
    using DbToGain = void (const float* db, float* gains, int n) noexcept;

    /** db[k] = 20·log10(gains[k]), or floorDb where gains[k] <= 1e-9. Within one ulp. */
    using GainToDb = void (const float* gains, float* db, int n, float floorDb) noexcept;

    /** The value at rank (0-based) of values[0 .. count) in increasing
        order, as OrderStatistic::select documents. */
    using Select = float (const float* values, int count, int rank, float* work) noexcept;

    /** The dense Focus spreading: spread[j] = the least of 0 and
        kernel[d] × raw[j + d] over |d| <= radius, for j in [begin, end); raw
        is read from begin - radius to end + radius, kernel[d] for
        |d| <= radius < maxSpreadTaps / 2, positive and symmetric
        (kernel[-d] == kernel[d]). A zero result may be -0 on some targets. */
    using SpreadDense = void (const float* raw, const float* kernel, int radius, float* spread, int begin, int end) noexcept;

    /** The bins lo .. hi, both included. */
    struct BinSpan
    {
        int lo, hi;
    };

    /** medians[k] = the middle value (rank m / 2) of the m values
        values[lo .. min (hi, last)] of spans[k], or values[lo] where that run
        is empty, for k in [0, count). work as select's for the longest run.
        What medians holds on entry (the last frame's medians) is taken as a
        guess that may speed the selection up; the results do not depend on it. */
    using Medians = void (const float* values, const BinSpan* spans, int count, int last, float* medians, float* work) noexcept;

    /** raw[j] = -min (maxReduction, (excess[j] - threshold) × amount) where
        excess[j] > threshold, otherwise +0; returns how many raw[j] < 0. */
    using ThresholdCuts = int (const float* excess, float* raw, int n, float threshold, float maxReduction, float amount) noexcept;

    /** total[k] = std::min (a[k], b[k]) and gains[k] = 10^(total[k] · 0.05), as dbToGain. */
    using DeeperGains = void (const float* a, const float* b, float* total, float* gains, int n) noexcept;

    /** Each smoothed[k] moves towards target[k] by attack where it is above
        it, otherwise by release: s + (t - s) × coefficient; gains[k] = the new smoothed[k]. */
    using SmoothGains = void (float* smoothed, const float* target, float* gains, int n, float attack, float release) noexcept;

    /** Both parts of each of the n complex values stored interleaved, times gains[k]. */
    using ScaleBins = void (float* interleavedSpectrum, const float* gains, int n) noexcept;

    /** For bins j in [0, n): envelope[j] = medians[0] up to centres[0], on the
        line m0 + (m1 - m0) × positions[j] from one centre's median to the
        next between them, medians[count - 1] beyond the last of the count
        (>= 1) increasing centres; excess[j] = values[j] - envelope[j]. */
    using Envelope = void (const float* values, const int* centres, const float* medians, const float* positions, int count,
                           float* envelope, float* excess, int n) noexcept;

    /** The candidate peaks among bins [first, last]: bins at least as high as
        the two bins on either side, with excess[b] > minExcessDb and
        level[b] > minLevelDb. Their bins, increasing, go to bins and their
        levels to levels; returns how many. level is read two bins beyond
        either end; bins and levels need room for the count plus maxVectorFloats. */
    using ListPeakCandidates = int (const float* level, const float* excess, int first, int last,
                                    float minExcessDb, float minLevelDb, int* bins, float* levels) noexcept;

    /** Picks up to maxPeaks of count candidates (bins increasing): each time
        the first of the highest levels above -infinity, whose candidates less
        than minSpacing bins away (itself included) then get -infinity in
        levels. The picked indices go to chosen, in the order picked; returns how many. */
    using SelectPeaks = int (const int* bins, float* levels, int count, int minSpacing, int maxPeaks, int* chosen) noexcept;

    /** For each window i of count, the first bin of the highest level in
        level[lo[i] .. hi[i]] above floorDb, to bins[i], and that level to
        levels[i]; (hi[i], floorDb) where no level lies above floorDb. Reads
        level from bin 0 to the highest hi[i] at most. */
    using LoudestInWindows = void (const float* level, const int* lo, const int* hi, int count, float floorDb,
                                   int* bins, float* levels) noexcept;

    /** smoothed[i] = ((((r[i-2] + r[i-1]) + r[i]) + r[i+1]) + r[i+2]) / 5 for i in [begin, end). */
    using FiveBinMeans = void (const float* r, float* smoothed, int begin, int end) noexcept;

    /** For b in [begin, end), with v = the lesser of capDb and (excess[b] - kneeDb) × slope
        (capDb on a tie): reduction[b] = the lesser of reduction[b] and -v (reduction[b]
        on a tie) where excess[b] >= kneeDb and v > 0. */
    using BrightTrim = void (const float* excess, float* reduction, int begin, int end, float capDb, float kneeDb,
                             float slope) noexcept;

    /** The de-harsh cuts of count harmonics found at bins with levels: with
        e = levels[i] - envelope[bins[i]] and d = the lesser of
        ((e - minExcessDb) × amount) × weights[i] and maxCutDb (maxCutDb on a tie),
        applied[i] = d × 1 where e >= minExcessDb, levels[i] >= floorsDb[i] and
        d > 0, and d × 0 elsewhere; excess[i] = e. */
    using HarmonicCuts = void (const int* bins, const float* levels, const float* envelope, const float* weights,
                               const float* floorsDb, int count, float minExcessDb, float amount, float maxCutDb,
                               float* excess, float* applied) noexcept;

    /** product[i] = a[i] × b[i] for i in [0, n): the analysis window. */
    using Multiply = void (const float* a, const float* b, float* product, int n) noexcept;

    /** accumulator[i] += a[i] × b[i] for i in [0, n), a product then a sum: the overlap-add. */
    using MultiplyAdd = void (const float* a, const float* b, float* accumulator, int n) noexcept;

    /** samples[i] held within ±limit where finite, +0 where not. */
    using HoldFinite = void (float* samples, int n, float limit) noexcept;

    /** What an output is mixed from: dry[i], dry[i] - wet[i], or dry[i] + (wet[i] - dry[i]) × wetFraction. */
    enum class OutputMix
    {
        dry,
        removed,
        blend
    };

    /** output[i] = softClipOf (the mix of dry[i] and wet[i] × outputFactor). */
    using MixAndClip = void (const float* dry, const float* wet, float* output, int n, OutputMix mix, float wetFraction,
                             float outputFactor) noexcept;

    const char* name;
    LevelsDb* levelsDb;
    DbToGain* dbToGain;
    GainToDb* gainToDb;
    Select* select;
    SpreadDense* spreadDense;
    Medians* medians;
    ThresholdCuts* thresholdCuts;
    DeeperGains* deeperGains;
    SmoothGains* smoothGains;
    ScaleBins* scaleBins;
    Envelope* envelope;
    ListPeakCandidates* listPeakCandidates;
    SelectPeaks* selectPeaks;
    LoudestInWindows* loudestInWindows;
    FiveBinMeans* fiveBinMeans;
    BrightTrim* brightTrim;
    HarmonicCuts* harmonicCuts;
    Multiply* multiply;
    MultiplyAdd* multiplyAdd;
    HoldFinite* holdFinite;
    MixAndClip* mixAndClip;

    /** The table in use, chosen on the first call. */
    static const CpuKernels& active() noexcept;

    /** The scalar reference kernels, on every processor. */
    static const CpuKernels& baseline() noexcept;

    /** Every table this processor runs: the SIMD ones fastest first, then the
        baseline. Built on the first call (which allocates), constant after. */
    static const std::vector<const CpuKernels*>& available();

    /** The available table of that name, or nullptr. */
    static const CpuKernels* named (std::string_view name);

    /** Floats in the widest vector of any target (SVE's largest, 2048 bits). */
    static constexpr int maxVectorFloats = 64;

    /** Floats of slack that select's work needs beyond two copies of the run:
        the partition stores whole vectors. */
    static constexpr int selectWorkSlack = maxVectorFloats;

    /** Taps the spreading kernel may have at most. */
    static constexpr int maxSpreadTaps = 64;
};

} // namespace vel

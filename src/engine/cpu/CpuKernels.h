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
        |d| <= radius < maxSpreadTaps / 2. A zero result may be -0 on some targets. */
    using SpreadDense = void (const float* raw, const float* kernel, int radius, float* spread, int begin, int end) noexcept;

    /** The bins lo .. hi, both included. */
    struct BinSpan
    {
        int lo, hi;
    };

    /** medians[k] = the middle value (rank m / 2) of the m values
        values[lo .. min (hi, last)] of spans[k], or values[lo] where that run
        is empty, for k in [0, count). work as select's for the longest run. */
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

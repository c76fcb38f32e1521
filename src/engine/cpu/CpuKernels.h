#pragma once

namespace vel
{

/** The engine's processor-specific work: one table of kernels per
    instruction set, and the one place that chooses among them.

    Every kernel has a portable version in plain C++ (the baseline), which
    runs on every processor. A version for a wider instruction set (written
    by hand, or the same loop built for it) exists only where it saves at
    least 5 % of processBlock at default settings; the rest of the engine is
    plain C++ built once for the target. The choice is made once, on
    first use (the engine asks at construction, off the audio thread), from
    what the processor has and the environment variable VELTRANE_CPU:
    "baseline" forces the portable kernels, anything else or nothing picks
    the fastest the processor runs. */
struct CpuKernels
{
    // The kernels' types; each set declares its functions with them (KernelSets.h).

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
        |d| <= radius < maxSpreadTaps / 2. */
    using SpreadDense = void (const float* raw, const float* kernel, int radius, float* spread, int begin, int end) noexcept;

    const char* name;
    LevelsDb* levelsDb;
    DbToGain* dbToGain;
    GainToDb* gainToDb;
    Select* select;
    SpreadDense* spreadDense;

    /** The table in use, chosen on the first call. */
    static const CpuKernels& active() noexcept;

    /** The portable kernels, on every processor. */
    static const CpuKernels& baseline() noexcept;

    /** The x86 AVX2 kernels, or nullptr where the build has none or the
        processor cannot run them. */
    static const CpuKernels* x86Avx2() noexcept;

    /** Floats of slack that select's work needs beyond two copies of the run:
        the widest kernel's partition stores whole vectors. */
    static constexpr int selectWorkSlack = 8;

    /** Taps the spreading kernel may have at most. */
    static constexpr int maxSpreadTaps = 64;
};

} // namespace vel

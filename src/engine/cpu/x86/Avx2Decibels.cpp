// Built with -mavx2 -mfma; called only when the processor has both.
#include <immintrin.h>
#include <initializer_list>
#include <iterator>

#include "engine/cpu/DecibelLoops.h"
#include "engine/cpu/KernelSets.h"

namespace vel::avx2
{
namespace
{
// Both functions below are within one ulp of the exact value over the whole
// range the engine meets (checked against double precision in the tests),
// with one division or none and no table, which makes them several times
// cheaper than general-purpose library versions.

/** 20·log10 (x) for positive, finite, normal x. With x = 2^e·m, m in
    [2/3, 4/3), and s = (m - 1) / (m + 1) (|s| < 0.2), ln m = 2 atanh s is
    summed to s¹¹; 20·log10 (x) = e·20·log10 (2) + ln m · 20 / ln 10, the first
    product exact for the high part of the constant. */
__m256 amplitudeDbOf (__m256 x) noexcept
{
    constexpr int twoThirdsBits = 0x3f2aaaab; // moves the mantissa range to [2/3, 4/3)
    constexpr int mantissaBits = 23;
    constexpr float dbPerNeper = 8.685889638065036f;       // 20 / ln 10
    constexpr float dbPerOctaveHigh = 6.0205078125f;        // 20·log10 (2): 13 bits, so e times it is exact ...
    constexpr float dbPerOctaveLow = 9.21007796e-05f;       // ... and the rest

    const __m256i bits = _mm256_castps_si256 (x);
    const __m256i e = _mm256_srai_epi32 (_mm256_sub_epi32 (bits, _mm256_set1_epi32 (twoThirdsBits)), mantissaBits);
    const __m256 m = _mm256_castsi256_ps (_mm256_sub_epi32 (bits, _mm256_slli_epi32 (e, mantissaBits)));

    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 s = _mm256_div_ps (_mm256_sub_ps (m, one), _mm256_add_ps (m, one));
    const __m256 s2 = _mm256_mul_ps (s, s);
    __m256 series = _mm256_set1_ps (2.0f / 11.0f);
    for (const float c : { 2.0f / 9.0f, 2.0f / 7.0f, 2.0f / 5.0f, 2.0f / 3.0f })
        series = _mm256_fmadd_ps (series, s2, _mm256_set1_ps (c));
    const __m256 lnM = _mm256_fmadd_ps (_mm256_mul_ps (s, s2), series, _mm256_add_ps (s, s));

    const __m256 octaves = _mm256_cvtepi32_ps (e);
    return _mm256_fmadd_ps (octaves, _mm256_set1_ps (dbPerOctaveHigh),
                            _mm256_fmadd_ps (octaves, _mm256_set1_ps (dbPerOctaveLow), _mm256_mul_ps (lnM, _mm256_set1_ps (dbPerNeper))));
}

/** 10^y for |y| < 37: 2^z with z = y·log2 (10) = k + r, k the nearest
    integer, the product's rounding kept in r by splitting the constant;
    2^r summed to r⁷ (|r| <= ½) and k added to the exponent. */
__m256 exp10Of (__m256 y) noexcept
{
    constexpr float log2Of10 = 3.3219280242919921875f;     // float (log2 10) ...
    constexpr float log2Of10Low = 7.059537e-08f;           // ... and the rest
    constexpr float exponentLimit = 126.0f;                // keeps 2^k a normal float
    constexpr int mantissaBits = 23;
    // (ln 2)^i / i!, i = 7 .. 0
    constexpr float coefficients[] = { 1.52527338e-05f, 0.000154035304f, 0.00133335581f, 0.00961812911f,
                                       0.0555041087f,   0.240226507f,    0.693147181f,    1.0f };

    const __m256 z = _mm256_mul_ps (y, _mm256_set1_ps (log2Of10));
    const __m256 limited = _mm256_min_ps (_mm256_max_ps (z, _mm256_set1_ps (-exponentLimit)), _mm256_set1_ps (exponentLimit));
    const __m256 k = _mm256_round_ps (limited, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 r = _mm256_fmadd_ps (y, _mm256_set1_ps (log2Of10Low), _mm256_fmsub_ps (y, _mm256_set1_ps (log2Of10), k));

    __m256 power = _mm256_set1_ps (coefficients[0]);
    for (size_t i = 1; i < std::size (coefficients); ++i)
        power = _mm256_fmadd_ps (power, r, _mm256_set1_ps (coefficients[i]));

    const __m256i scale = _mm256_slli_epi32 (_mm256_cvtps_epi32 (k), mantissaBits);
    return _mm256_castsi256_ps (_mm256_add_epi32 (_mm256_castps_si256 (power), scale));
}

struct Ops
{
    using V = __m256;
    static constexpr int width = 8;

    static V load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, V v) noexcept { _mm256_storeu_ps (p, v); }
    static V set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static V max (V a, V b) noexcept { return _mm256_max_ps (a, b); }
    static V sqrt (V a) noexcept { return _mm256_sqrt_ps (a); }
    static V amplitudeDb (V a) noexcept { return amplitudeDbOf (a); }
    static V exp10 (V a) noexcept { return exp10Of (a); }

    static V selectGreater (V a, V b, V x, V y) noexcept { return _mm256_blendv_ps (y, x, _mm256_cmp_ps (a, b, _CMP_GT_OQ)); }

    static V magnitudeSquared (const float* p) noexcept
    {
        // The in-lane shuffles leave the complex numbers in the order 0 1 4 5 2 3 6 7;
        // one 64-bit permute puts them back.
        const V a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p + 8);
        const V re = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        const V im = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        const V squared = _mm256_add_ps (_mm256_mul_ps (re, re), _mm256_mul_ps (im, im));
        return _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (squared), _MM_SHUFFLE (3, 1, 2, 0)));
    }
};
} // namespace

void levelsDb (const float* spectrum, float* levels, int n) noexcept { decibel_loops::levelsDbLoop<Ops> (spectrum, levels, n); }
void dbToGain (const float* db, float* gains, int n) noexcept { decibel_loops::dbToGainLoop<Ops> (db, gains, n); }
void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept { decibel_loops::gainToDbLoop<Ops> (gains, db, n, floorDb); }

} // namespace vel::avx2

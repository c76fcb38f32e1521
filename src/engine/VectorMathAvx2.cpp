// Compiled with -mavx2 -mfma; called only when the processor has both.
#include <immintrin.h>
#include <initializer_list>

#include "engine/VectorMathKernels.h"
#include "engine/VectorMathLoops.h"

namespace vel::vector_kernels::avx2
{
namespace
{
/** The logarithm and exponential below work in double precision on floats:
    the result is within a few 1e-12 of exact before it is rounded to float,
    so it is the correctly rounded float but for rare ties (never more than one
    ulp away), and it needs none of the extra-precision steps that float-only
    versions of the same accuracy take. */
namespace wide
{
using D = __m256d;

D set (double x) noexcept { return _mm256_set1_pd (x); }

/** Natural logarithm of positive, finite, normal x: x = m·2^e with m in
    [√½, √2), then ln m = 2 atanh s = 2 (s + s³/3 + … + s¹³/13) for
    s = (m - 1) / (m + 1), |s| < 0.1716, which leaves out under 1e-12. */
D log (D x) noexcept
{
    const __m256i bits = _mm256_castpd_si256 (x);
    const __m256i mantissaBits = _mm256_set1_epi64x (0x000fffffffffffffLL);
    const __m256i oneBits = _mm256_castpd_si256 (set (1.0));
    D m = _mm256_castsi256_pd (_mm256_or_si256 (_mm256_and_si256 (bits, mantissaBits), oneBits));

    // The biased exponent as a double: its 11 bits placed in the mantissa of 2^52.
    const D twoTo52 = set (4503599627370496.0);
    const D biased = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (_mm256_srli_epi64 (bits, 52), _mm256_castpd_si256 (twoTo52))), twoTo52);

    const D above = _mm256_cmp_pd (m, set (1.4142135623730951), _CMP_GT_OQ);
    m = _mm256_blendv_pd (m, _mm256_mul_pd (m, set (0.5)), above);
    const D e = _mm256_sub_pd (_mm256_add_pd (biased, _mm256_and_pd (above, set (1.0))), set (1023.0));

    const D s = _mm256_div_pd (_mm256_sub_pd (m, set (1.0)), _mm256_add_pd (m, set (1.0)));
    const D s2 = _mm256_mul_pd (s, s);
    D series = set (1.0 / 13.0);
    for (const double c : { 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0 })
        series = _mm256_fmadd_pd (series, s2, set (c));
    const D lnM = _mm256_mul_pd (_mm256_add_pd (s, s), series);
    return _mm256_fmadd_pd (e, set (0.6931471805599453), lnM);
}

/** 2^z for |z| <= 1000: 2^k · e^(f ln 2) with k the nearest integer, |f| <= ½,
    and e^g summed to g¹²/12!, which leaves out under 1e-14. */
D exp2 (D z) noexcept
{
    z = _mm256_min_pd (_mm256_max_pd (z, set (-1000.0)), set (1000.0));
    const D k = _mm256_round_pd (z, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const D g = _mm256_mul_pd (_mm256_sub_pd (z, k), set (0.6931471805599453));

    D series = set (1.0 / 479001600.0);
    double factorial = 479001600.0; // 12!
    for (int i = 11; i >= 0; --i)
    {
        factorial /= (i + 1);
        series = _mm256_fmadd_pd (series, g, set (1.0 / factorial));
    }

    // k enters the exponent field: k + 1.5·2^52 holds k in its low mantissa bits.
    const D shifter = set (6755399441055744.0);
    const __m256i kBits = _mm256_sub_epi64 (_mm256_castpd_si256 (_mm256_add_pd (k, shifter)), _mm256_castpd_si256 (shifter));
    return _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (series), _mm256_slli_epi64 (kBits, 52)));
}

/** f applied to eight floats through two halves of four doubles. */
template <typename Function>
__m256 inDoubles (__m256 x, Function f) noexcept
{
    const D low = f (_mm256_cvtps_pd (_mm256_castps256_ps128 (x)));
    const D high = f (_mm256_cvtps_pd (_mm256_extractf128_ps (x, 1)));
    return _mm256_set_m128 (_mm256_cvtpd_ps (high), _mm256_cvtpd_ps (low));
}
} // namespace wide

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
    static V log10 (V a) noexcept
    {
        return wide::inDoubles (a, [] (wide::D x) { return _mm256_mul_pd (wide::log (x), wide::set (0.4342944819032518)); });
    }

    static V exp10 (V a) noexcept
    {
        return wide::inDoubles (a, [] (wide::D x) { return wide::exp2 (_mm256_mul_pd (x, wide::set (3.321928094887362))); });
    }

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

void levelsDb (const float* spectrum, float* levels, int n) noexcept { levelsDbLoop<Ops> (spectrum, levels, n); }
void dbToGain (const float* db, float* gains, int n) noexcept { dbToGainLoop<Ops> (db, gains, n); }
void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept { gainToDbLoop<Ops> (gains, db, n, floorDb); }

} // namespace vel::vector_kernels::avx2

// Compiled with -mavx2 -mfma; called only when the processor has both.
#include <immintrin.h>
#include <sleef.h>

#include "engine/VectorMathKernels.h"
#include "engine/VectorMathLoops.h"

namespace vel::vector_kernels::avx2
{
namespace
{
// The operations the shared loop templates are instantiated with, eight floats at a time. Loads
// and stores are the unaligned forms, so a pointer to any float will do. The unnamed namespace
// gives this type internal linkage, which keeps template instances made from it apart from those
// of the SSE struct of the same name.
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
    static V log10 (V a) noexcept { return Sleef_log10f8_u10avx2 (a); }
    static V exp10 (V a) noexcept { return Sleef_exp10f8_u10avx2 (a); }

    // The blend takes its second operand where the mask is set, hence y before x. The comparison
    // is ordered, so a NaN in a or b picks y.
    static V selectGreater (V a, V b, V x, V y) noexcept { return _mm256_blendv_ps (y, x, _mm256_cmp_ps (a, b, _CMP_GT_OQ)); }

    static V magnitudeSquared (const float* p) noexcept
    {
        // The in-lane shuffles leave the complex numbers in the order 0 1 4 5 2 3 6 7;
        // one 64-bit permute puts them back.
        const V a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p + 8);
        const V re = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        const V im = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        const V squared = _mm256_add_ps (_mm256_mul_ps (re, re), _mm256_mul_ps (im, im));
        // The squares arrive as the pairs 01, 45, 23, 67; taking 64-bit elements 0, 2, 1, 3 gives
        // 01, 23, 45, 67, so lane k again belongs to complex number k.
        return _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (squared), _MM_SHUFFLE (3, 1, 2, 0)));
    }
};
} // namespace

void levelsDb (const float* spectrum, float* levels, int n) noexcept { levelsDbLoop<Ops> (spectrum, levels, n); }
void dbToGain (const float* db, float* gains, int n) noexcept { dbToGainLoop<Ops> (db, gains, n); }
void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept { gainToDbLoop<Ops> (gains, db, n, floorDb); }

} // namespace vel::vector_kernels::avx2

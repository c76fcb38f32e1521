/*
 * Builds the decibel and gain conversions for four floats at a time. The three entry points at the
 * end hand their arguments to loop templates shared with the AVX2 build, and Ops supplies the
 * register type and arithmetic those loops run on. Nothing is stored between calls.
 */
#include <immintrin.h>
#include <sleef.h>

#include "engine/VectorMathKernels.h"
#include "engine/VectorMathLoops.h"

namespace vel::vector_kernels::sse
{
namespace
{
struct Ops
{
    using V = __m128;
    static constexpr int width = 4;

    static V load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void store (float* p, V v) noexcept { _mm_storeu_ps (p, v); }
    static V set1 (float x) noexcept { return _mm_set1_ps (x); }
    static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    static V max (V a, V b) noexcept { return _mm_max_ps (a, b); }
    static V sqrt (V a) noexcept { return _mm_sqrt_ps (a); }
    static V amplitudeDb (V a) noexcept { return _mm_mul_ps (_mm_set1_ps (20.0f), Sleef_log10f4_u10sse2 (a)); }
    static V exp10 (V a) noexcept { return Sleef_exp10f4_u10sse2 (a); }

    /** a > b ? x : y, lane by lane. */
    static V selectGreater (V a, V b, V x, V y) noexcept
    {
        // Each lane of the mask is all ones or all zeros, so the two masked halves never overlap
        // and the OR joins them. A NaN in a or b compares false and yields y.
        const V mask = _mm_cmpgt_ps (a, b);
        return _mm_or_ps (_mm_and_ps (mask, x), _mm_andnot_ps (mask, y));
    }

    /** re² + im² of the width complex numbers stored interleaved at p. */
    static V magnitudeSquared (const float* p) noexcept
    {
        const V a = _mm_loadu_ps (p), b = _mm_loadu_ps (p + 4);
        // Elements 0 and 2 of a, then of b, are the real parts in order 0 1 2 3; with a single
        // 128-bit lane no reordering is needed afterwards.
        const V re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        const V im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        return _mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im));
    }
};
} // namespace

void levelsDb (const float* spectrum, float* levels, int n) noexcept { levelsDbLoop<Ops> (spectrum, levels, n); }
void dbToGain (const float* db, float* gains, int n) noexcept { dbToGainLoop<Ops> (db, gains, n); }
void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept { gainToDbLoop<Ops> (gains, db, n, floorDb); }

} // namespace vel::vector_kernels::sse

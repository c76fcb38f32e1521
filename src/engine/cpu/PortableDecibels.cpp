#include "engine/cpu/KernelSets.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <cstring>

#include "engine/FloatVector.h"
#include "engine/cpu/DecibelLoops.h"

namespace vel::portable
{
namespace
{
// Four floats at a time; the logarithm and the exponential are evaluated in
// double precision, so one rounding to float at the end leaves them within
// one ulp without the fused multiply-adds that not every processor has.
using FloatVector::Float4;
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using Double4 = double __attribute__ ((vector_size (32)));
using Long4 = std::int64_t __attribute__ ((vector_size (32)));

template <typename To, typename From>
[[gnu::always_inline]] inline To bitsAs (From from) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To to;
    std::memcpy (&to, &from, sizeof (to));
    return to;
}

/** 20·log10 (x) for positive, finite, normal x. With x = 2^e·m, m in
    [2/3, 4/3), and s = (m - 1) / (m + 1) (|s| < 0.2), ln m = 2 atanh s is
    summed to s¹⁵ (the next term is below 1e-13). */
Float4 amplitudeDbOf (Float4 x) noexcept
{
    constexpr std::int32_t twoThirdsBits = 0x3f2aaaab; // moves the mantissa range to [2/3, 4/3)
    constexpr int mantissaBits = 23;
    constexpr double dbPerNeper = 8.6858896380650365530; // 20 / ln 10
    constexpr double dbPerOctave = 6.0205999132796239042; // 20·log10 (2)

    const Int4 bits = bitsAs<Int4> (x);
    const Int4 e = (bits - twoThirdsBits) >> mantissaBits;
    const Float4 m = bitsAs<Float4> (bits - e * (1 << mantissaBits));

    const Double4 md = __builtin_convertvector (m, Double4);
    const Double4 s = (md - 1.0) / (md + 1.0);
    const Double4 s2 = s * s;
    Double4 series = Double4 {} + 2.0 / 15.0;
    for (const double c : { 2.0 / 13.0, 2.0 / 11.0, 2.0 / 9.0, 2.0 / 7.0, 2.0 / 5.0, 2.0 / 3.0 })
        series = series * s2 + c;
    const Double4 lnM = (s + s) + s * s2 * series;
    const Double4 db = __builtin_convertvector (e, Double4) * dbPerOctave + lnM * dbPerNeper;
    return __builtin_convertvector (db, Float4);
}

/** 10^y: 2^z with z = y·log2 (10) = k + r, k the nearest integer, 2^r summed
    to r¹⁰ (|r| <= ½) and k added to the exponent. z is held within ±200,
    which as a float is 0 or infinity. */
Float4 exp10Of (Float4 y) noexcept
{
    constexpr double log2Of10 = 3.3219280948873623479;
    constexpr double exponentLimit = 200.0; // keeps 2^k a normal double
    constexpr double roundingShift = 6755399441055744.0; // 1.5·2^52: adding it rounds to an integer
    constexpr int mantissaBits = 52;
    // (ln 2)^i / i!, i = 10 .. 1; the constant term 1 is added last
    constexpr double coefficients[] = { 7.054911620801121e-09,  1.0178086009239696e-07, 1.3215486790144305e-06,
                                        1.5252733804059838e-05, 0.00015403530393381606, 0.0013333558146428441,
                                        0.009618129107628477,   0.055504108664821576,   0.2402265069591007,
                                        0.6931471805599453 };

    Double4 z = __builtin_convertvector (y, Double4) * log2Of10;
    const Double4 lowest = Double4 {} - exponentLimit, highest = Double4 {} + exponentLimit;
    z = z < lowest ? lowest : z;
    z = z > highest ? highest : z;
    const Double4 shifted = z + roundingShift;
    const Double4 r = z - (shifted - roundingShift);

    Double4 power = Double4 {} + coefficients[0];
    for (size_t i = 1; i < std::size (coefficients); ++i)
        power = power * r + coefficients[i];
    power = power * r + 1.0;

    const Long4 k = bitsAs<Long4> (shifted) - bitsAs<std::int64_t> (roundingShift);
    const Double4 scaled = bitsAs<Double4> (bitsAs<Long4> (power) + k * (std::int64_t { 1 } << mantissaBits));
    return __builtin_convertvector (scaled, Float4);
}

struct Ops
{
    using V = Float4;
    static constexpr int width = FloatVector::sseWidth;

    static V load (const float* p) noexcept { return FloatVector::load<V> (p); }
    static void store (float* p, V v) noexcept { FloatVector::store (p, v); }
    static V set1 (float x) noexcept { return FloatVector::broadcast<V> (x); }
    static V add (V a, V b) noexcept { return a + b; }
    static V mul (V a, V b) noexcept { return a * b; }
    static V max (V a, V b) noexcept { return a > b ? a : b; }
    static V amplitudeDb (V a) noexcept { return amplitudeDbOf (a); }
    static V exp10 (V a) noexcept { return exp10Of (a); }
    static V selectGreater (V a, V b, V x, V y) noexcept { return a > b ? x : y; }

    static V sqrt (V a) noexcept
    {
        for (int lane = 0; lane < width; ++lane)
            a[lane] = __builtin_sqrtf (a[lane]);
        return a;
    }

    /** re² + im² of the width complex numbers stored interleaved at p. */
    static V magnitudeSquared (const float* p) noexcept
    {
        const V a = load (p), b = load (p + width);
        const V re = __builtin_shuffle (a, b, Int4 { 0, 2, 4, 6 });
        const V im = __builtin_shuffle (a, b, Int4 { 1, 3, 5, 7 });
        return re * re + im * im;
    }
};
} // namespace

void levelsDb (const float* spectrum, float* levels, int n) noexcept { decibel_loops::levelsDbLoop<Ops> (spectrum, levels, n); }
void dbToGain (const float* db, float* gains, int n) noexcept { decibel_loops::dbToGainLoop<Ops> (db, gains, n); }
void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept { decibel_loops::gainToDbLoop<Ops> (gains, db, n, floorDb); }

} // namespace vel::portable

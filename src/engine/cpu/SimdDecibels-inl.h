// The dB conversions on Highway, included once per target by SimdKernels.cpp.
// Per-target include guard: toggled by foreach_target for every target.
#if defined(VELTRANE_SIMD_DECIBELS_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRANE_SIMD_DECIBELS_INL_H
#undef VELTRANE_SIMD_DECIBELS_INL_H
#else
#define VELTRANE_SIMD_DECIBELS_INL_H
#endif

#include <hwy/highway.h>

#include "engine/cpu/SimdTails-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vel::simd::HWY_NAMESPACE
{
namespace
{
namespace hn = hwy::HWY_NAMESPACE;

constexpr float levelFloor = 1e-9f; // bounds an empty bin at -180 dB
constexpr float gainFloor = 1e-9f;
constexpr float dbToGainExponent = 0.05f;
constexpr int floatMantissaBits = 23;
constexpr std::int32_t twoThirdsBits = 0x3f2aaaab; // moves a mantissa to [2/3, 4/3)

// Both conversions are within one ulp of the exact value over the whole range
// the engine meets (checked against double precision in the tests), with one
// division or none and no table, several times cheaper than general-purpose
// library versions. They run in float, the roundings of the long products
// kept by splitting constants. The logarithm holds without fused
// multiply-adds too (every rounding they would save falls on a small
// correction term); the exponential reduces its argument differently
// without them (SSSE3, SSE4, scalar).

/** x = 2^e · m with m in [2/3, 4/3): e as integers, m as floats. */
template <class D>
HWY_INLINE void splitExponent (D d, hn::Vec<D> x, hn::Vec<hn::RebindToSigned<D>>& e, hn::Vec<D>& m)
{
    const hn::RebindToSigned<D> di;
    const auto bits = hn::BitCast (di, x);
    e = hn::ShiftRight<floatMantissaBits> (hn::Sub (bits, hn::Set (di, twoThirdsBits)));
    m = hn::BitCast (d, hn::Sub (bits, hn::ShiftLeft<floatMantissaBits> (e)));
}

/** 20·log10 (x) for positive, finite, normal x. With s = (m - 1) / (m + 1)
    (|s| < 0.2), ln m = 2 atanh s is summed to s¹¹; 20·log10 (x) =
    e·20·log10 (2) + ln m · 20 / ln 10, the first product exact for the
    high part of the constant. */
template <class D>
HWY_INLINE hn::Vec<D> amplitudeDb (D d, hn::Vec<D> x)
{
    constexpr float dbPerNeper = 8.685889638065036f;   // 20 / ln 10
    constexpr float dbPerOctaveHigh = 6.0205078125f;    // 20·log10 (2): 13 bits, so e times it is exact ...
    constexpr float dbPerOctaveLow = 9.21007796e-05f;   // ... and the rest
    constexpr float series[] = { 2.0f / 11.0f, 2.0f / 9.0f, 2.0f / 7.0f, 2.0f / 5.0f, 2.0f / 3.0f };

    hn::Vec<hn::RebindToSigned<D>> e;
    hn::Vec<D> m;
    splitExponent (d, x, e, m);

    const auto one = hn::Set (d, 1.0f);
    const auto s = hn::Div (hn::Sub (m, one), hn::Add (m, one));
    const auto s2 = hn::Mul (s, s);
    auto sum = hn::Set (d, series[0]);
    for (size_t i = 1; i < sizeof (series) / sizeof (series[0]); ++i)
        sum = hn::MulAdd (sum, s2, hn::Set (d, series[i]));
    const auto lnM = hn::MulAdd (hn::Mul (s, s2), sum, hn::Add (s, s));

    const auto octaves = hn::ConvertTo (d, e);
    return hn::MulAdd (octaves, hn::Set (d, dbPerOctaveHigh),
                       hn::MulAdd (octaves, hn::Set (d, dbPerOctaveLow), hn::Mul (lnM, hn::Set (d, dbPerNeper))));
}

#if HWY_NATIVE_FMA

/** 10^y for |y| < 37: 2^z with z = y·log2 (10) = k + r, k the nearest
    integer, the product's rounding kept in r by splitting the constant;
    2^r summed to r⁷ (|r| <= ½) and k added to the exponent. */
template <class D>
HWY_INLINE hn::Vec<D> exp10 (D d, hn::Vec<D> y)
{
    constexpr float log2Of10 = 3.3219280242919921875f; // float (log2 10) ...
    constexpr float log2Of10Low = 7.059537e-08f;       // ... and the rest
    constexpr float exponentLimit = 126.0f;            // keeps 2^k a normal float
    // (ln 2)^i / i!, i = 7 .. 0
    constexpr float coefficients[] = { 1.52527338e-05f, 0.000154035304f, 0.00133335581f, 0.00961812911f,
                                       0.0555041087f,   0.240226507f,    0.693147181f,    1.0f };

    const auto z = hn::Mul (y, hn::Set (d, log2Of10));
    const auto k = hn::Round (hn::Min (hn::Max (z, hn::Set (d, -exponentLimit)), hn::Set (d, exponentLimit)));
    const auto r = hn::MulAdd (y, hn::Set (d, log2Of10Low), hn::MulSub (y, hn::Set (d, log2Of10), k));

    auto power = hn::Set (d, coefficients[0]);
    for (size_t i = 1; i < sizeof (coefficients) / sizeof (coefficients[0]); ++i)
        power = hn::MulAdd (power, r, hn::Set (d, coefficients[i]));

    const hn::RebindToSigned<D> di;
    const auto scale = hn::ShiftLeft<floatMantissaBits> (hn::ConvertTo (di, k));
    return hn::BitCast (d, hn::Add (hn::BitCast (di, power), scale));
}

#else

/** 10^y for |y| < 37 without fused multiply-adds: y = k·log10 (2) + t, k
    the nearest integer to y·log2 (10), t found exactly through a split
    constant (k times its high part is exact, and so is y minus that, the
    two being within a factor of two); 10^t summed to t⁸ (|t| <= 0.151) and k
    added to the exponent. */
template <class D>
HWY_INLINE hn::Vec<D> exp10 (D d, hn::Vec<D> y)
{
    constexpr float log2Of10 = 3.32192809f;
    constexpr float log10Of2High = 0.301025390625f;    // 1233 / 4096: eleven bits, so k times it is exact ...
    constexpr float log10Of2Low = 4.60503898e-06f;     // ... and the rest
    constexpr float exponentLimit = 126.0f;            // keeps 2^k a normal float
    // (ln 10)^i / i!, i = 8 .. 0
    constexpr float coefficients[] = { 0.0195976946f, 0.0680893651f, 0.206995849f, 0.539382929f, 1.17125515f,
                                       2.03467859f,   2.65094906f,   2.30258509f,  1.0f };

    const auto z = hn::Mul (y, hn::Set (d, log2Of10));
    const auto k = hn::Round (hn::Min (hn::Max (z, hn::Set (d, -exponentLimit)), hn::Set (d, exponentLimit)));
    const auto t = hn::Sub (hn::Sub (y, hn::Mul (k, hn::Set (d, log10Of2High))), hn::Mul (k, hn::Set (d, log10Of2Low)));

    auto power = hn::Set (d, coefficients[0]);
    for (size_t i = 1; i < sizeof (coefficients) / sizeof (coefficients[0]); ++i)
        power = hn::Add (hn::Mul (power, t), hn::Set (d, coefficients[i]));

    const hn::RebindToSigned<D> di;
    const auto scale = hn::ShiftLeft<floatMantissaBits> (hn::ConvertTo (di, k));
    return hn::BitCast (d, hn::Add (hn::BitCast (di, power), scale));
}

#endif

/** The tag the conversions work in: full vectors of floats. */
using Tag = hn::ScalableTag<float>;

/** Applies a lane-wise function to n floats, the tail through a padded vector. */
template <class Tag, class Function>
HWY_INLINE void mapArray (const float* source, float* destination, int n, Function function)
{
    const Tag d;
    const int width = static_cast<int> (hn::Lanes (d));
    int k = 0;
    for (; k + width <= n; k += width)
        hn::StoreU (function (d, hn::LoadU (d, source + k)), d, destination + k);
    if (k < n)
        storeFirst (d, function (d, loadFirst (d, source + k, n - k, 1.0f)), destination + k, n - k);
}

struct ToGain
{
    template <class D>
    HWY_INLINE hn::Vec<D> operator() (D d, hn::Vec<D> db) const
    {
        return exp10 (d, hn::Mul (db, hn::Set (d, dbToGainExponent)));
    }
};

struct ToDb
{
    float floorDb;

    template <class D>
    HWY_INLINE hn::Vec<D> operator() (D d, hn::Vec<D> gain) const
    {
        const auto threshold = hn::Set (d, gainFloor);
        return hn::IfThenElse (hn::Gt (gain, threshold), amplitudeDb (d, hn::Max (gain, threshold)), hn::Set (d, floorDb));
    }
};

/** The levels of the width complex numbers stored interleaved at p. */
template <class D>
HWY_INLINE hn::Vec<D> levelsOf (D d, const float* interleaved)
{
    hn::Vec<D> re, im;
    hn::LoadInterleaved2 (d, interleaved, re, im);
    const auto magnitude = hn::Sqrt (hn::Add (hn::Mul (re, re), hn::Mul (im, im)));
    return amplitudeDb (d, hn::Add (magnitude, hn::Set (d, levelFloor)));
}

void levelsDb (const float* spectrum, float* levels, int n) noexcept
{
    const Tag d;
    const int width = static_cast<int> (hn::Lanes (d));
    int k = 0;
    for (; k + width <= n; k += width)
        hn::StoreU (levelsOf (d, spectrum + 2 * k), d, levels + k);

    if (k < n)
    {
        HWY_ALIGN float padded[2 * maxFloats] = {};
        for (int i = 0; i < 2 * (n - k); ++i)
            padded[i] = spectrum[2 * k + i];
        storeFirst (d, levelsOf (d, padded), levels + k, n - k);
    }
}

void dbToGain (const float* db, float* gains, int n) noexcept
{
    mapArray<Tag> (db, gains, n, ToGain {});
}

void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept
{
    mapArray<Tag> (gains, db, n, ToDb { floorDb });
}
} // namespace
} // namespace vel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/VectorMath.h"
#include "engine/cpu/CpuKernels.h"

namespace vel
{
namespace
{
/** Distance in units in the last place between two finite floats of equal sign. */
int64_t ulpsBetween (float a, float b)
{
    int32_t ia = 0, ib = 0;
    std::memcpy (&ia, &a, sizeof a);
    std::memcpy (&ib, &b, sizeof b);
    return std::abs (static_cast<int64_t> (ia) - static_cast<int64_t> (ib));
}

/** Within one ulp of the correctly rounded value, as every version of the
    kernels is, or within a millionth of a dB near 0 dB, where ulps are far
    finer than that. */
bool closeEnough (float actual, double exact)
{
    constexpr int64_t maxUlps = 1;
    return ulpsBetween (actual, static_cast<float> (exact)) <= maxUlps || std::abs (static_cast<double> (actual) - exact) <= 1e-6;
}

double amplitudeDb (float amplitude)
{
    return 20.0 * std::log10 (static_cast<double> (amplitude));
}

/** Every version of the kernels this processor runs: each SIMD target the
    build has, and the baseline. */
const std::vector<const CpuKernels*>& allKernels()
{
    return CpuKernels::available();
}

// Lengths that end on and off a vector boundary.
const int lengths[] = { 1, 3, 4, 7, 8, 9, 1025, 2049 };

TEST (VectorMath, LevelsMatchExactValuesWithinOneUlpIncludingTails)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> exponent (-12.0f, 4.0f);
    std::uniform_real_distribution<float> sign (-1.0f, 1.0f);

    for (const CpuKernels* table : allKernels())
    {
        const CpuKernels& k = *table;
        for (int n : lengths)
        {
            std::vector<std::complex<float>> spectrum (static_cast<size_t> (n));
            for (auto& bin : spectrum)
                bin = { sign (rng) * std::pow (10.0f, exponent (rng)), sign (rng) * std::pow (10.0f, exponent (rng)) };
            spectrum[0] = {}; // an empty bin sits at the floor

            std::vector<float> levels (static_cast<size_t> (n) + 1, 77.0f);
            k.levelsDb (reinterpret_cast<const float*> (spectrum.data()), levels.data(), n);

            for (int i = 0; i < n; ++i)
            {
                const auto& bin = spectrum[static_cast<size_t> (i)];
                const double expected = amplitudeDb (std::sqrt (bin.real() * bin.real() + bin.imag() * bin.imag()) + 1e-9f);
                ASSERT_TRUE (closeEnough (levels[static_cast<size_t> (i)], expected))
                    << k.name << " n " << n << " bin " << i << ": " << levels[static_cast<size_t> (i)] << " vs " << expected;
            }
            EXPECT_NEAR (levels[0], -180.0f, 1e-4f);
            EXPECT_EQ (levels.back(), 77.0f) << k.name << ": wrote past the end";
        }
    }
}

TEST (VectorMath, GainConversionsMatchExactValuesWithinOneUlp)
{
    for (const CpuKernels* table : allKernels())
    {
        const CpuKernels& k = *table;
        for (int n : lengths)
        {
            std::vector<float> db (static_cast<size_t> (n)), gains (static_cast<size_t> (n) + 1, 77.0f);
            for (int i = 0; i < n; ++i)
                db[static_cast<size_t> (i)] = -30.0f * static_cast<float> (i) / static_cast<float> (n);

            k.dbToGain (db.data(), gains.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (closeEnough (gains[static_cast<size_t> (i)], std::pow (10.0, static_cast<double> (db[static_cast<size_t> (i)] * 0.05f))))
                    << k.name << " n " << n << " i " << i;
            EXPECT_EQ (gains.back(), 77.0f);

            // Back to dB, with the floor for gains at or below 1e-9.
            gains.back() = 0.0f;
            gains[0] = 1e-9f;
            std::vector<float> back (static_cast<size_t> (n) + 1, 77.0f);
            k.gainToDb (gains.data(), back.data(), n, -160.0f);
            EXPECT_EQ (back[0], -160.0f);
            for (int i = 1; i < n; ++i)
                ASSERT_TRUE (closeEnough (back[static_cast<size_t> (i)], amplitudeDb (gains[static_cast<size_t> (i)])))
                    << k.name << " i " << i;
            EXPECT_EQ (back.back(), 77.0f);
        }
    }
}

// A sweep over every 1009th float in the ranges the engine meets and beyond:
// gains from the floor to +120 dB and dB values from -200 to +60, so every
// exponent and mantissa region of both conversions is visited.
TEST (VectorMath, ConversionsHoldAcrossTheirWholeRange)
{
    // Positive floats from..to, stepping 1009 representable values at a time.
    auto sweep = [] (float from, float to) {
        std::vector<float> values;
        int32_t bits = 0;
        std::memcpy (&bits, &from, sizeof bits);
        for (float x = from; x < to; bits += 1009, std::memcpy (&x, &bits, sizeof x))
            values.push_back (x);
        return values;
    };
    const auto gains = sweep (1.1e-9f, 1.0e6f);
    std::vector<float> db = sweep (1e-30f, 60.0f);
    for (const float x : sweep (1e-30f, 200.0f))
        db.push_back (-x);

    for (const CpuKernels* table : allKernels())
    {
        const CpuKernels& k = *table;
        SCOPED_TRACE (k.name);
        std::vector<float> out (std::max (gains.size(), db.size()));
        k.gainToDb (gains.data(), out.data(), static_cast<int> (gains.size()), -160.0f);
        for (size_t i = 0; i < gains.size(); ++i)
            ASSERT_TRUE (closeEnough (out[i], amplitudeDb (gains[i]))) << gains[i] << " -> " << out[i];

        k.dbToGain (db.data(), out.data(), static_cast<int> (db.size()));
        for (size_t i = 0; i < db.size(); ++i)
            ASSERT_TRUE (closeEnough (out[i], std::pow (10.0, static_cast<double> (db[i] * 0.05f)))) << db[i] << " -> " << out[i];

        // No attenuation must mean a gain of exactly 1, and back.
        const float zero = 0.0f, one = 1.0f;
        float result = 0.0f;
        k.dbToGain (&zero, &result, 1);
        EXPECT_EQ (result, 1.0f);
        k.gainToDb (&one, &result, 1, -160.0f);
        EXPECT_EQ (result, 0.0f);
    }
}

} // namespace
} // namespace vel

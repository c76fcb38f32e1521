#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/cpu/CpuKernels.h"
#include "support/KernelTables.h"

namespace vel
{
namespace
{
// CTest runs the engine suite as the processor chooses and once more with
// VELTRANE_CPU naming each table the build may have; this proves that each
// run really took the table it asked for, where the processor runs it, and
// the fastest one otherwise.
TEST (CpuKernels, FollowsTheProcessorAndTheEnvironment)
{
    const auto& all = CpuKernels::available();
    ASSERT_FALSE (all.empty());
    EXPECT_EQ (all.back(), &CpuKernels::baseline());

    const char* choice = std::getenv ("VELTRANE_CPU");
    if (choice != nullptr && CpuKernels::named (choice) != nullptr)
        EXPECT_STREQ (CpuKernels::active().name, choice);
    else
        EXPECT_EQ (&CpuKernels::active(), all.front());
}

TEST (CpuKernels, TablesHaveDistinctLowerCaseNamesAndEveryKernel)
{
    std::set<std::string> names;
    for (const CpuKernels* table : CpuKernels::available())
    {
        const std::string name = table->name;
        EXPECT_TRUE (names.insert (name).second) << name << " twice";
        for (const char c : name)
            EXPECT_FALSE (std::isupper (static_cast<unsigned char> (c))) << name;
        EXPECT_EQ (CpuKernels::named (name), table);
        EXPECT_TRUE (table->levelsDb && table->dbToGain && table->gainToDb && table->select && table->spreadDense && table->medians
                     && table->thresholdCuts && table->deeperGains && table->smoothGains && table->scaleBins
                     && table->envelope)
            << name;
    }
    EXPECT_EQ (CpuKernels::named ("no such target"), nullptr);
#if defined(__x86_64__) && defined(__AVX2__)
    EXPECT_NE (CpuKernels::named ("avx2"), nullptr); // built for AVX2, so the processor has it
#endif
}

// The dense spreading of every table against the baseline's, for every
// radius the engine uses and ranges that start and end on and off a vector
// boundary: each output is the least of the same products, so they must be
// equal (a zero may differ in sign only).
TEST (CpuKernels, DenseSpreadingEqualsTheBaselineForEveryRadiusAndRange)
{
    constexpr int maxRadius = (CpuKernels::maxSpreadTaps - 1) / 2;
    constexpr int bins = 300;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> cut (-24.0f, 0.0f);
    std::bernoulli_distribution isCut (0.4);

    std::vector<float> padded (bins + 2 * maxRadius, 0.0f);
    for (int j = 0; j < bins; ++j)
        padded[static_cast<size_t> (maxRadius + j)] = isCut (random) ? cut (random) : 0.0f;
    const float* raw = padded.data() + maxRadius;

    for (const int radius : { 0, 1, 3, 8, 23, maxRadius })
    {
        std::vector<float> taps (static_cast<size_t> (2 * radius + 1));
        for (int d = -radius; d <= radius; ++d)
            taps[static_cast<size_t> (d + radius)] = std::exp (-static_cast<float> (d * d) / 50.0f);
        const float* kernel = taps.data() + radius;

        for (const auto& [begin, end] : { std::pair { 0, bins }, { 1, 2 }, { 3, 70 }, { 17, 299 }, { 5, 5 } })
        {
            std::vector<float> expected (bins, 99.0f), actual (bins, 99.0f);
            CpuKernels::baseline().spreadDense (raw, kernel, radius, expected.data(), begin, end);
            for (const CpuKernels* table : test::testedKernelTables())
            {
                std::fill (actual.begin(), actual.end(), 99.0f);
                table->spreadDense (raw, kernel, radius, actual.data(), begin, end);
                ASSERT_EQ (actual, expected) << table->name << ", radius " << radius << ", bins " << begin << ".." << end;
            }
        }
    }
}

/** The bits of each float, so that +0 and -0 differ. */
std::vector<std::uint32_t> bitsOf (const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits (values.size());
    std::memcpy (bits.data(), values.data(), values.size() * sizeof (float));
    return bits;
}

/** Levels in dB around a threshold of -6, with exact ties, both zeros and repeats. */
std::vector<float> levelsAround (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> level (-30.0f, 12.0f);
    const float specials[] = { 0.0f, -0.0f, -6.0f, 3.0f, -1e-30f };
    std::vector<float> values (static_cast<size_t> (n));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = i % 5 == 2 ? specials[(i / 5 + seed) % 5] : level (random);
    return values;
}

// The passes from cuts to gains are exact arithmetic in a fixed order, so
// every table must give the baseline's bits, zeros' signs included, at
// lengths on and off every vector width; the gains follow each table's own
// dbToGain, which CpuKernels allows one ulp from the baseline's.
TEST (CpuKernels, PerBinPassesGiveTheBaselinesBits)
{
    const auto& reference = CpuKernels::baseline();
    for (const int n : { 0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 65, 1025 })
    {
        const auto a = levelsAround (n, 1), b = levelsAround (n, 2);
        const auto size = static_cast<size_t> (n);
        for (const CpuKernels* table : test::testedKernelTables())
        {
            SCOPED_TRACE (std::string (table->name) + ", " + std::to_string (n) + " bins");

            std::vector<float> expected (size), actual (size);
            const int expectedCount = reference.thresholdCuts (a.data(), expected.data(), n, -6.0f, 9.0f, 0.7f);
            EXPECT_EQ (table->thresholdCuts (a.data(), actual.data(), n, -6.0f, 9.0f, 0.7f), expectedCount);
            EXPECT_EQ (bitsOf (actual), bitsOf (expected));

            std::vector<float> total (size), gains (size), ownGains (size);
            reference.deeperGains (a.data(), b.data(), expected.data(), gains.data(), n);
            table->deeperGains (a.data(), b.data(), total.data(), gains.data(), n);
            table->dbToGain (total.data(), ownGains.data(), n);
            EXPECT_EQ (bitsOf (total), bitsOf (expected));
            EXPECT_EQ (bitsOf (gains), bitsOf (ownGains));

            std::vector<float> smoothed = b, expectedGains (size);
            expected = b;
            reference.smoothGains (expected.data(), a.data(), expectedGains.data(), n, 0.3f, 0.01f);
            table->smoothGains (smoothed.data(), a.data(), gains.data(), n, 0.3f, 0.01f);
            EXPECT_EQ (bitsOf (smoothed), bitsOf (expected));
            EXPECT_EQ (bitsOf (gains), bitsOf (expectedGains));

            std::vector<float> spectrum = levelsAround (2 * n, 3), expectedSpectrum = spectrum;
            reference.scaleBins (expectedSpectrum.data(), b.data(), n);
            table->scaleBins (spectrum.data(), b.data(), n);
            EXPECT_EQ (bitsOf (spectrum), bitsOf (expectedSpectrum));
        }
    }
}

// The medians of runs as the envelope lays them out (short ones below, long
// ones above, the top ones cut short by the last bin, one beyond it), with
// repeated values, and the envelope through them: each median is one value
// of its run however it is found, and the envelope is exact arithmetic in a
// fixed order, so both must equal the baseline's, for frames that end past
// the last centre, between centres and at the first one.
TEST (CpuKernels, EnvelopeEqualsTheBaselines)
{
    constexpr int bins = 600;
    std::vector<float> values = levelsAround (bins, 4);
    for (size_t i = 0; i < values.size(); i += 7)
        values[i] = values[i / 2]; // repeats, so ranks fall among equal values

    std::vector<int> centres;
    std::vector<CpuKernels::BinSpan> spans;
    for (int centre = 4; centre < bins - 20; centre = std::max (centre + 1, static_cast<int> (std::lround (centre * 1.12246))))
    {
        const int half = std::max (2, static_cast<int> (std::lround (static_cast<float> (centre) * 0.06f)));
        centres.push_back (centre);
        spans.push_back ({ std::max (1, centre - half), centre + half });
    }
    std::vector<float> positions (bins, 0.0f);
    for (size_t r = 0; r + 1 < centres.size(); ++r)
        for (int j = centres[r] + 1; j <= centres[r + 1]; ++j)
            positions[static_cast<size_t> (j)] = static_cast<float> (j - centres[r]) / static_cast<float> (centres[r + 1] - centres[r]);
    const int count = static_cast<int> (spans.size());

    for (const int n : { bins, 451, 5 })
    {
        std::vector<float> work (2 * (bins + CpuKernels::selectWorkSlack));
        std::vector<float> medians (spans.size()), actualMedians (spans.size());
        std::vector<float> envelope (bins), excess (bins), actualEnvelope (bins), actualExcess (bins);
        const auto& reference = CpuKernels::baseline();
        reference.medians (values.data(), spans.data(), count, n - 1, medians.data(), work.data());
        reference.envelope (values.data(), centres.data(), medians.data(), positions.data(), count, envelope.data(), excess.data(), n);
        for (const CpuKernels* table : test::testedKernelTables())
        {
            SCOPED_TRACE (std::string (table->name) + ", " + std::to_string (n) + " bins");
            table->medians (values.data(), spans.data(), count, n - 1, actualMedians.data(), work.data());
            EXPECT_EQ (actualMedians, medians);
            table->envelope (values.data(), centres.data(), medians.data(), positions.data(), count, actualEnvelope.data(),
                             actualExcess.data(), n);
            EXPECT_EQ (bitsOf (actualEnvelope), bitsOf (envelope));
            EXPECT_EQ (bitsOf (actualExcess), bitsOf (excess));
        }
    }
}

} // namespace
} // namespace vel

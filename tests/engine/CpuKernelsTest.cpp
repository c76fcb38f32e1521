#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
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

    // A run on a known processor may name the table it must choose.
    if (const char* expected = std::getenv ("VELTRANE_EXPECT_KERNELS"))
    {
        EXPECT_STREQ (CpuKernels::active().name, expected);
    }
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
        EXPECT_TRUE (table->listPeakCandidates && table->selectPeaks && table->loudestInWindows && table->fiveBinMeans
                     && table->brightTrim && table->harmonicCuts && table->multiply && table->multiplyAdd
                     && table->holdFinite && table->mixAndClip)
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
    // Element by element: memcpy from an empty vector's null data would be
    // undefined, which Clang exploits.
    std::vector<std::uint32_t> bits (values.size());
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy (&bits[i], &values[i], sizeof (float));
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

// The passes from cuts to gains and the windows' products are exact
// arithmetic in a fixed order, so every table must give the baseline's bits,
// zeros' signs included, at lengths on and off every vector width; the gains
// follow each table's own dbToGain, which CpuKernels allows one ulp from the baseline's.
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

            std::vector<float> product (size), expectedProduct (size), sum = b, expectedSum = b;
            reference.multiply (a.data(), b.data(), expectedProduct.data(), n);
            table->multiply (a.data(), b.data(), product.data(), n);
            EXPECT_EQ (bitsOf (product), bitsOf (expectedProduct));
            reference.multiplyAdd (a.data(), expectedProduct.data(), expectedSum.data(), n);
            table->multiplyAdd (a.data(), expectedProduct.data(), sum.data(), n);
            EXPECT_EQ (bitsOf (sum), bitsOf (expectedSum));

            std::vector<float> spectrum = levelsAround (2 * n, 3), expectedSpectrum = spectrum;
            reference.scaleBins (expectedSpectrum.data(), b.data(), n);
            table->scaleBins (spectrum.data(), b.data(), n);
            EXPECT_EQ (bitsOf (spectrum), bitsOf (expectedSpectrum));
        }
    }
}

// The effect's per-sample loops: the input's hold (NaN, infinities, both
// zeros, values beyond the limit) and the output's mix and clipper (samples
// on and past the knees, so some vectors clip and some pass) are exact
// arithmetic in a fixed order, so every table must give the baseline's bits.
TEST (CpuKernels, InputHoldAndOutputMixGiveTheBaselinesBits)
{
    constexpr float limit = 1.0e6f;
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, 2.0e6f, -limit, 1.0f, -1.0f,
                               0.4f };
    const auto& reference = CpuKernels::baseline();
    using Mix = CpuKernels::OutputMix;
    for (const int n : { 0, 1, 3, 4, 5, 8, 15, 16, 17, 33, 515 })
    {
        const auto size = static_cast<size_t> (n);
        std::vector<float> dry = levelsAround (n, 4), wet = levelsAround (n, 5);
        for (size_t i = 0; i < size; ++i)
        {
            dry[i] *= 0.05f; // mostly within the knees, some beyond
            if (i % 3 == 1)
                wet[i] = specials[(i / 3) % std::size (specials)];
        }
        for (const CpuKernels* table : test::testedKernelTables())
        {
            SCOPED_TRACE (std::string (table->name) + ", " + std::to_string (n) + " samples");

            std::vector<float> held = wet, expectedHeld = wet;
            reference.holdFinite (expectedHeld.data(), n, limit);
            table->holdFinite (held.data(), n, limit);
            EXPECT_EQ (bitsOf (held), bitsOf (expectedHeld));

            for (const Mix mix : { Mix::dry, Mix::removed, Mix::blend })
                for (const float outputFactor : { 1.0f, 3.5f })
                {
                    std::vector<float> output (size), expected (size);
                    reference.mixAndClip (dry.data(), expectedHeld.data(), expected.data(), n, mix, 0.37f, outputFactor);
                    table->mixAndClip (dry.data(), expectedHeld.data(), output.data(), n, mix, 0.37f, outputFactor);
                    EXPECT_EQ (bitsOf (output), bitsOf (expected)) << "mix " << static_cast<int> (mix) << " × " << outputFactor;
                }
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
            // What the medians hold on entry guides the selection: exact,
            // near, far off and NaN guesses must all give the same medians.
            for (const float offset : { 0.0f, 1.0f, -1.4f, 40.0f, std::numeric_limits<float>::quiet_NaN() })
            {
                for (size_t k = 0; k < medians.size(); ++k)
                    actualMedians[k] = medians[k] + offset;
                table->medians (values.data(), spans.data(), count, n - 1, actualMedians.data(), work.data());
                EXPECT_EQ (actualMedians, medians) << "guesses off by " << offset;
            }
            table->envelope (values.data(), centres.data(), medians.data(), positions.data(), count, actualEnvelope.data(),
                             actualExcess.data(), n);
            EXPECT_EQ (bitsOf (actualEnvelope), bitsOf (envelope));
            EXPECT_EQ (bitsOf (actualExcess), bitsOf (excess));
        }
    }
}

/** Levels on a coarse grid, so that ties are common, with +0 and -0 among them. */
std::vector<float> coarseLevels (int count, std::uint32_t seed, int steps, float stepDb)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> step (-steps, 0);
    std::vector<float> levels (static_cast<size_t> (count));
    for (auto& level : levels)
        level = static_cast<float> (step (random)) * stepDb;
    for (size_t i = 3; i < levels.size(); i += 11)
        levels[i] = (i % 2 == 0) ? 0.0f : -0.0f;
    return levels;
}

constexpr int harmonicBins = 400;
constexpr int kernelSlack = CpuKernels::maxVectorFloats;

// Peak candidates on spectra with plateaus, over ranges shorter than any
// vector, on and off vector boundaries and up to both ends.
TEST (CpuKernels, PeakCandidatesEqualTheBaseline)
{
    for (const std::uint32_t seed : { 1u, 2u, 3u })
    {
        const std::vector<float> level = coarseLevels (harmonicBins, seed, 4, 20.0f);
        const std::vector<float> excess = coarseLevels (harmonicBins, seed + 10, 3, -2.0f); // 0 .. 6 dB
        for (const auto& [first, last] : { std::pair { 3, harmonicBins - 4 }, { 2, 2 }, { 5, 9 }, { 2, 17 }, { 7, 40 },
                                           { 33, 97 }, { 100, 99 }, { 250, harmonicBins - 3 } })
        {
            std::vector<int> expectedBins (harmonicBins + kernelSlack), bins (expectedBins.size());
            std::vector<float> expectedLevels (expectedBins.size()), levels (expectedBins.size());
            const int expectedCount = CpuKernels::baseline().listPeakCandidates (level.data(), excess.data(), first, last, 3.0f,
                                                                                 -60.0f, expectedBins.data(), expectedLevels.data());
            expectedBins.resize (static_cast<size_t> (expectedCount));
            expectedLevels.resize (static_cast<size_t> (expectedCount));
            if (last - first > 100)
            {
                ASSERT_GT (expectedCount, 10) << "a spectrum with few peaks tests little";
            }

            for (const CpuKernels* table : test::testedKernelTables())
            {
                const int count = table->listPeakCandidates (level.data(), excess.data(), first, last, 3.0f, -60.0f, bins.data(),
                                                             levels.data());
                ASSERT_EQ (count, expectedCount) << table->name << ", bins " << first << ".." << last;
                EXPECT_EQ (std::vector<int> (bins.begin(), bins.begin() + count), expectedBins) << table->name;
                EXPECT_EQ (bitsOf (std::vector<float> (levels.begin(), levels.begin() + count)), bitsOf (expectedLevels))
                    << table->name;
            }
        }
    }
}

// Peak selection over candidate lists with many equal levels (ties go to the
// lower bin), dense and sparse bins, and lists shorter than a vector.
TEST (CpuKernels, PeakSelectionEqualsTheBaseline)
{
    for (const int count : { 0, 1, 3, 12, 17, 40, 150 })
        for (const int gap : { 1, 3, 6 })
        {
            std::vector<int> bins (static_cast<size_t> (count));
            for (int i = 0; i < count; ++i)
                bins[static_cast<size_t> (i)] = 3 + i * gap + (i % 3 == 0 ? 1 : 0);
            const std::vector<float> original = coarseLevels (count, static_cast<std::uint32_t> (count + gap), 5, 3.0f);

            for (const int maxPeaks : { 1, 12 })
            {
                std::vector<float> expectedLevels = original, levels = original;
                int expectedChosen[12] {}, chosen[12] {};
                const int expectedTaken = CpuKernels::baseline().selectPeaks (bins.data(), expectedLevels.data(), count, 4,
                                                                              maxPeaks, expectedChosen);
                for (const CpuKernels* table : test::testedKernelTables())
                {
                    levels = original;
                    const int taken = table->selectPeaks (bins.data(), levels.data(), count, 4, maxPeaks, chosen);
                    ASSERT_EQ (taken, expectedTaken) << table->name << ", " << count << " candidates " << gap << " apart";
                    EXPECT_EQ (std::vector<int> (chosen, chosen + taken), std::vector<int> (expectedChosen, expectedChosen + taken))
                        << table->name;
                    EXPECT_EQ (bitsOf (levels), bitsOf (expectedLevels)) << table->name;
                }
            }
        }
}

// The loudest bin of windows from one bin to wider than any vector, with ties
// (the first wins), levels at and below the floor (the window's last bin and
// the floor then), and counts that leave a partial vector.
TEST (CpuKernels, WindowSearchEqualsTheBaseline)
{
    constexpr float floorDb = -200.0f;
    std::vector<float> level = coarseLevels (harmonicBins, 7, 3, 10.0f);
    for (int b = 300; b < 340; ++b)
        level[static_cast<size_t> (b)] = (b % 2 == 0) ? floorDb : -300.0f; // nothing above the floor

    std::mt19937 random (11);
    std::uniform_int_distribution<int> start (0, 330);
    for (const int count : { 0, 1, 5, 13, 16, 31, 156 })
        for (const int maxSpan : { 0, 4, 20, 40 })
        {
            std::uniform_int_distribution<int> span (0, maxSpan);
            std::vector<int> lo (static_cast<size_t> (count)), hi (lo.size());
            for (size_t i = 0; i < lo.size(); ++i)
            {
                lo[i] = start (random);
                hi[i] = std::min (harmonicBins - 1, lo[i] + span (random));
            }

            std::vector<int> expectedBins (lo.size()), bins (lo.size());
            std::vector<float> expectedLevels (lo.size()), levels (lo.size());
            CpuKernels::baseline().loudestInWindows (level.data(), lo.data(), hi.data(), count, floorDb, expectedBins.data(),
                                                     expectedLevels.data());
            for (const CpuKernels* table : test::testedKernelTables())
            {
                std::fill (bins.begin(), bins.end(), -1);
                table->loudestInWindows (level.data(), lo.data(), hi.data(), count, floorDb, bins.data(), levels.data());
                EXPECT_EQ (bins, expectedBins) << table->name << ", " << count << " windows up to " << maxSpan + 1 << " bins";
                EXPECT_EQ (bitsOf (levels), bitsOf (expectedLevels)) << table->name;
            }
        }
}

// The de-harsh cuts of harmonics on both sides of every threshold: the
// excess at and around 3 dB, levels at and around their floor, cuts beyond
// the cap (a tie on it too), counts that leave a partial vector.
TEST (CpuKernels, HarmonicCutsEqualTheBaseline)
{
    constexpr float minExcessDb = 3.0f, amount = 0.75f, maxCutDb = 6.0f;
    const std::vector<float> envelope = coarseLevels (harmonicBins, 21, 8, 5.0f);
    std::mt19937 random (13);
    std::uniform_int_distribution<int> bin (0, harmonicBins - 1);
    std::uniform_int_distribution<int> excessSteps (-4, 20);
    for (const int count : { 0, 1, 7, 16, 23, 156 })
    {
        std::vector<int> bins (static_cast<size_t> (count));
        std::vector<float> levels (bins.size()), weights (bins.size()), floors (bins.size());
        for (size_t i = 0; i < bins.size(); ++i)
        {
            bins[i] = bin (random);
            levels[i] = envelope[static_cast<size_t> (bins[i])] + static_cast<float> (excessSteps (random)) * 0.5f;
            weights[i] = i % 3 == 0 ? 1.0f : (i % 3 == 1 ? 0.35f : 16.0f / 3.0f); // 16/3: a cut of exactly 6 dB at 4.5 dB
            floors[i] = levels[i] + static_cast<float> (static_cast<int> (i / 3 % 3) - 1); // above, at and below the floor
        }

        std::vector<float> expectedExcess (bins.size()), expectedApplied (bins.size()), excess (bins.size()), applied (bins.size());
        CpuKernels::baseline().harmonicCuts (bins.data(), levels.data(), envelope.data(), weights.data(), floors.data(), count,
                                             minExcessDb, amount, maxCutDb, expectedExcess.data(), expectedApplied.data());
        if (count > 100)
        {
            ASSERT_GT (std::count_if (expectedApplied.begin(), expectedApplied.end(), [] (float a) { return a > 0.0f; }), 10);
            ASSERT_GT (std::count (expectedApplied.begin(), expectedApplied.end(), maxCutDb), 0);
        }
        for (const CpuKernels* table : test::testedKernelTables())
        {
            table->harmonicCuts (bins.data(), levels.data(), envelope.data(), weights.data(), floors.data(), count, minExcessDb,
                                 amount, maxCutDb, excess.data(), applied.data());
            EXPECT_EQ (bitsOf (excess), bitsOf (expectedExcess)) << table->name << ", " << count << " harmonics";
            EXPECT_EQ (bitsOf (applied), bitsOf (expectedApplied)) << table->name << ", " << count << " harmonics";
        }
    }
}

// The five-bin means and the bright trim, bin for bin and bit for bit, over
// ranges on and off vector boundaries; the trim's inputs sit on its knee and
// its cap, where ties decide, and the reductions hold both zeros.
TEST (CpuKernels, SmoothingAndBrightTrimEqualTheBaseline)
{
    constexpr float capDb = 12.0f, kneeDb = 2.0f, slope = 1.2f;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> cut (-8.0f, 0.0f);
    std::vector<float> reduction (harmonicBins);
    for (size_t b = 0; b < reduction.size(); ++b)
        reduction[b] = b % 4 == 0 ? cut (random) : (b % 4 == 1 ? -0.0f : 0.0f);
    const std::vector<float> excess = coarseLevels (harmonicBins, 9, 16, -1.0f); // 0 .. 16 dB in 1 dB steps
    ASSERT_TRUE (std::count (excess.begin(), excess.end(), kneeDb) > 0 && std::count (excess.begin(), excess.end(), 12.0f) > 0);
    std::vector<float> trimmedEverywhere = reduction;
    CpuKernels::baseline().brightTrim (excess.data(), trimmedEverywhere.data(), 0, harmonicBins, capDb, kneeDb, slope);
    ASSERT_NE (bitsOf (trimmedEverywhere), bitsOf (reduction)) << "the trim cuts somewhere";

    for (const auto& [begin, end] : { std::pair { 2, harmonicBins - 2 }, { 2, 3 }, { 5, 12 }, { 17, 33 }, { 40, 40 }, { 101, 398 } })
    {
        std::vector<float> expectedMeans (harmonicBins, 99.0f), means (expectedMeans);
        std::vector<float> expectedTrim = reduction, trim = reduction;
        CpuKernels::baseline().fiveBinMeans (reduction.data(), expectedMeans.data(), begin, end);
        CpuKernels::baseline().brightTrim (excess.data(), expectedTrim.data(), begin, end, capDb, kneeDb, slope);
        for (const CpuKernels* table : test::testedKernelTables())
        {
            std::fill (means.begin(), means.end(), 99.0f);
            table->fiveBinMeans (reduction.data(), means.data(), begin, end);
            EXPECT_EQ (bitsOf (means), bitsOf (expectedMeans)) << table->name << ", bins " << begin << ".." << end;
            trim = reduction;
            table->brightTrim (excess.data(), trim.data(), begin, end, capDb, kneeDb, slope);
            EXPECT_EQ (bitsOf (trim), bitsOf (expectedTrim)) << table->name << ", bins " << begin << ".." << end;
        }
    }
}

} // namespace
} // namespace vel

/*
 * Runs the harmonic stage alone on hand-built frames and checks the peaks it picks, the harmonics
 * it finds above them and the cuts it writes. HarmonicFrame owns the lane state, the levels and
 * the settings; a test raises single bins, calls run once, then reads the results back out of the
 * same state. The expected numbers rest on a few rules: a cut grows with the excess over a
 * threshold up to a cap, a five-bin mean smooths it, and equal levels go to the lower bin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/EngineSettings.h"
#include "engine/HarmonicStage.h"
#include "engine/LaneGainState.h"
#include "support/AllocationCounter.h"

namespace vel::test
{
namespace
{
constexpr float envelopeLevelDb = -80.0f;

/** A lane state with a flat envelope whose bins are set one by one; the
    stage then runs on it alone. */
struct HarmonicFrame
{
    LaneGainState state;
    std::vector<float> levels;
    EngineSettings settings;

    // prepare has to come first, since n() and the size of envelopeDb depend on it. De-harsh
    // starts at full strength and the trim at 0, so a test changes just what it needs.
    explicit HarmonicFrame (int fftSize = 2048, float sampleRate = 48000.0f)
    {
        state.prepare (fftSize, sampleRate, 8.0f, 350.0f);
        levels.assign (static_cast<size_t> (n()), envelopeLevelDb);
        std::fill (state.envelopeDb.begin(), state.envelopeDb.end(), envelopeLevelDb);
        settings.deHarsh = 1.0f;
        settings.oddBias = 1.0f;
        settings.brightTrimDb = 0.0f;
    }

    int n() const { return state.getNumBins(); }

    // Sets level and excess independently and leaves envelopeDb alone, so the two may disagree on
    // purpose. The bin is not range-checked.
    void setBin (int bin, float levelDb, float excessDb)
    {
        levels[static_cast<size_t> (bin)] = levelDb;
        state.excessDb[static_cast<size_t> (bin)] = excessDb;
    }

    void setAboveEnvelope (int bin, float excessDb) { setBin (bin, envelopeLevelDb + excessDb, excessDb); }

    void run() { HarmonicStage::process (levels.data(), state, settings, n()); }

    float reduction (int bin) const { return state.harmonicReductionDb[static_cast<size_t> (bin)]; }

    std::vector<int> peakBins() const
    {
        std::vector<int> bins;
        for (const auto& p : state.peaks)
            bins.push_back (p.bin);
        return bins;
    }

    std::vector<int> hitBins() const
    {
        std::vector<int> bins;
        for (const auto& h : state.harmonicHits)
            bins.push_back (h.bin);
        return bins;
    }
};

constexpr int fundamental = 50;                 // search window of +-2 bins
constexpr float fundamentalExcessDb = 60.0f;    // level -20 dB
// An isolated cut of d, smoothed over five bins, over bins m - 3 .. m + 3.
constexpr float smoothedShape[] = { -0.12f, -0.32f, -0.44f, -0.44f, -0.44f, -0.32f, -0.12f };

TEST (HarmonicStage, DoesNothingWhenBothStagesAreOff)
{
    HarmonicFrame f;
    f.settings.deHarsh = 0.0f;
    f.setAboveEnvelope (fundamental, fundamentalExcessDb);
    f.setAboveEnvelope (3 * fundamental, 13.0f);
    // Leftovers of an earlier frame in all three results; an early return that skipped the
    // clearing would leave them behind.
    std::fill (f.state.harmonicReductionDb.begin(), f.state.harmonicReductionDb.end(), -5.0f);
    f.state.peaks.push_back ({});
    f.state.harmonicHits.push_back ({});
    f.run();

    EXPECT_TRUE (std::all_of (f.state.harmonicReductionDb.begin(), f.state.harmonicReductionDb.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (f.state.peaks.empty());
    EXPECT_TRUE (f.state.harmonicHits.empty());
}

TEST (HarmonicStage, WithDeHarshOffOnlyBrightTrimActs)
{
    HarmonicFrame f;
    f.settings.deHarsh = 0.0f;
    f.settings.brightTrimDb = 4.0f;
    f.setAboveEnvelope (fundamental, fundamentalExcessDb);
    f.setAboveEnvelope (3 * fundamental, 13.0f);
    for (int b = 600; b <= 620; ++b)
        f.setAboveEnvelope (b, 7.0f);
    f.run();

    EXPECT_EQ (f.peakBins(), std::vector<int> { fundamental });
    EXPECT_TRUE (f.state.harmonicHits.empty());
    EXPECT_NEAR (f.reduction (610), -4.0f, 1e-5f);
    for (int b = 0; b < 598; ++b)
        ASSERT_EQ (f.reduction (b), 0.0f) << "bin " << b;
}

// The expected cuts follow (excess - 3) x weight x de-harsh, capped at 6 dB. The odd weight runs
// from 0.35 at bias 0 to 1 at bias 1, the even one from 0.65 down to 0.35. With 8 dB of excess and
// bias 0.5, an odd harmonic gets 5 x 0.675 = 3.375 dB and an even one 5 x 0.5 = 2.5 dB.
TEST (HarmonicStage, CutsAStandingHarmonicByWeightedExcessCappedAtSixDb)
{
    // The fundamental stands 50 dB above the envelope unless a case says otherwise.
    struct Case { const char* what; int h; float excessDb, deHarsh, oddBias; int offset; float expectedCutDb; float fundamentalDb = 50.0f; };
    // With the fundamental at 60 dB, the harmonic lies 60 - 9 = 51 dB or 60 - 10.5 = 49.5 dB under
    // it, one on each side of the 50 dB limit.
    const Case cases[] = {
        { "odd, capped", 3, 13.0f, 1.0f, 1.0f, 0, 6.0f },
        { "odd, bias 100", 3, 8.0f, 1.0f, 1.0f, 0, 5.0f },
        { "even, bias 100", 2, 8.0f, 1.0f, 1.0f, 0, 1.75f },
        { "even, bias 0", 2, 8.0f, 1.0f, 0.0f, 0, 3.25f },
        { "odd, bias 0", 3, 8.0f, 1.0f, 0.0f, 0, 1.75f },
        { "odd, bias 50", 3, 8.0f, 1.0f, 0.5f, 0, 3.375f },
        { "even, bias 50", 2, 8.0f, 1.0f, 0.5f, 0, 2.5f },
        { "half de-harsh", 3, 8.0f, 0.5f, 1.0f, 0, 2.5f },
        { "edge of search window", 3, 8.0f, 1.0f, 1.0f, 2, 5.0f },
        { "outside search window", 3, 8.0f, 1.0f, 1.0f, 3, 0.0f },
        { "excess below 3", 3, 2.9f, 1.0f, 1.0f, 0, 0.0f },
        { "more than 50 dB under its fundamental", 3, 9.0f, 1.0f, 1.0f, 0, 0.0f, 60.0f },
        { "just within 50 dB", 3, 10.5f, 1.0f, 1.0f, 0, 6.0f, 60.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HarmonicFrame f;
        f.settings.deHarsh = c.deHarsh;
        f.settings.oddBias = c.oddBias;
        f.setAboveEnvelope (fundamental, c.fundamentalDb);
        // The window is centred on the exact multiple but sized by the fundamental: around 150 it
        // covers 148 to 152, so offset 2 is found and offset 3 is missed.
        const int m = c.h * fundamental + c.offset;
        f.setAboveEnvelope (m, c.excessDb);
        f.run();

        EXPECT_EQ (f.peakBins(), std::vector<int> { fundamental });
        if (c.expectedCutDb == 0.0f)
        {
            EXPECT_TRUE (f.state.harmonicHits.empty());
            EXPECT_TRUE (std::all_of (f.state.harmonicReductionDb.begin(), f.state.harmonicReductionDb.end(), [] (float v) { return v == 0.0f; }));
            continue;
        }

        ASSERT_EQ (f.hitBins(), std::vector<int> { m });
        EXPECT_FLOAT_EQ (f.state.harmonicHits[0].excessDb, c.excessDb);
        EXPECT_FLOAT_EQ (f.state.harmonicHits[0].peakDb, envelopeLevelDb + c.excessDb);
        // Before the mean, the cut is d at m and 0.6 d on both neighbours. The mean at m gives
        // (0.6 + 1 + 0.6) / 5 = 0.44 d, and the one at m - 3 sees a single neighbour, 0.6 / 5 =
        // 0.12 d. A 5 dB cut thus ends as 2.2 dB at its centre.
        for (int k = 0; k < 7; ++k)
            EXPECT_NEAR (f.reduction (m - 3 + k), smoothedShape[k] * c.expectedCutDb, 1e-5f) << "bin m" << k - 3;
        EXPECT_EQ (f.reduction (m - 4), 0.0f);
        EXPECT_EQ (f.reduction (m + 4), 0.0f);
        EXPECT_EQ (f.reduction (fundamental), 0.0f);
    }
}

TEST (HarmonicStage, FirstOfEqualMaximaInTheSearchWindowWins)
{
    HarmonicFrame f;
    f.setAboveEnvelope (fundamental, 50.0f);
    f.setAboveEnvelope (3 * fundamental - 2, 8.0f);
    f.setAboveEnvelope (3 * fundamental + 2, 8.0f);
    f.run();

    EXPECT_EQ (f.hitBins(), std::vector<int> { 3 * fundamental - 2 });
}

TEST (HarmonicStage, SearchFindsTheFirstHighestBinAnywhereInWindowsOfEverySize)
{
    // Windows of 5, 9, 13 and 17 bins around the second harmonic; the stand-out
    // bin at every offset, and a tie with the bin two above it, which must lose.
    for (const int f0 : { 50, 200, 300, 400 })
    {
        // The half width is 2 % of the fundamental but at least 2 bins: 50 gives 1 and is raised
        // to 2, 400 gives 8 and so 17 bins.
        const int w = std::max (2, static_cast<int> (std::lround (0.02f * static_cast<float> (f0))));
        for (int offset = -w; offset <= w; ++offset)
        {
            for (const bool tie : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "fundamental " << f0 << ", offset " << offset << (tie ? ", tie" : ""));
                HarmonicFrame f;
                f.setAboveEnvelope (f0, 50.0f); // the harmonic at 8 dB stays within 50 dB of it
                const int m = 2 * f0 + offset;
                f.setAboveEnvelope (m, 8.0f);
                if (tie && offset + 2 <= w)
                    f.setAboveEnvelope (m + 2, 8.0f);
                f.run();

                EXPECT_EQ (f.hitBins(), std::vector<int> { m });
            }
        }
    }
}

TEST (HarmonicStage, EveryBinFromThreeToFourBelowTheTopCanBeAPeak)
{
    // Both ends of the range and every position within a group of eight there.
    HarmonicFrame probe;
    const int n = probe.n();
    for (int bin = 1; bin <= n - 2; ++bin)
    {
        // With 1025 bins this leaves 1 to 14 and 1011 to 1023, which approaches both limits, 3 and
        // 1021, from either side.
        if (bin > 14 && bin < n - 14)
            continue;
        SCOPED_TRACE (testing::Message() << "bin " << bin);
        HarmonicFrame f;
        f.setAboveEnvelope (bin, 30.0f);
        f.run();

        const bool inRange = bin >= 3 && bin <= n - 4;
        EXPECT_EQ (f.peakBins(), inRange ? std::vector<int> { bin } : std::vector<int> {});
    }
}

TEST (HarmonicStage, BrightTrimCutsExcessAboveTwoDbUpToTheTrim)
{
    struct Case { float excessDb, brightTrimDb, expectedDb; };
    const Case cases[] = {
        { 7.0f, 4.0f, -4.0f }, { 4.0f, 4.0f, -2.4f }, { 1.9f, 4.0f, 0.0f }, { 2.0f, 4.0f, 0.0f }, { 7.0f, 12.0f, -6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "excess " << c.excessDb << ", trim " << c.brightTrimDb);
        HarmonicFrame f;
        f.settings.deHarsh = 0.0f;
        f.settings.brightTrimDb = c.brightTrimDb;
        for (int b = 400; b <= 420; ++b) // a run, so the 5-bin mean keeps the value
            f.setAboveEnvelope (b, c.excessDb);
        for (int b = 300; b <= 320; ++b) // below 8 kHz
            f.setAboveEnvelope (b, c.excessDb);
        f.run();

        EXPECT_NEAR (f.reduction (410), c.expectedDb, 1e-5f);
        EXPECT_EQ (f.reduction (310), 0.0f);
    }
}

// The start bin is 8000 Hz divided by the bin width, rounded to the nearest: 8000 x 2048 / 48000 =
// 341.3 gives 341, and 682.7 at FFT 4096 gives 683.
TEST (HarmonicStage, BrightTrimStartsAtTheBinOfEightKilohertz)
{
    struct Case { float sampleRate; int fftSize; int startBin; };
    const Case cases[] = { { 48000.0f, 2048, 341 },  { 48000.0f, 4096, 683 },  { 48000.0f, 8192, 1365 },
                           { 44100.0f, 2048, 372 },  { 44100.0f, 4096, 743 },  { 44100.0f, 8192, 1486 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, FFT " << c.fftSize);
        HarmonicFrame f (c.fftSize, c.sampleRate);
        f.settings.deHarsh = 0.0f;
        f.settings.brightTrimDb = 4.0f;
        // The raised bins begin ten below the start, so a zero there comes from the frequency
        // limit and not from a lack of excess.
        for (int b = c.startBin - 10; b < f.n(); ++b)
            f.setAboveEnvelope (b, 7.0f);
        f.run();

        EXPECT_EQ (f.reduction (c.startBin - 3), 0.0f);
        // The five-bin mean sees one cut bin here, 4 / 5 = 0.8 dB; at the start bin it sees three,
        // 12 / 5 = 2.4 dB, and two bins higher all five.
        EXPECT_NEAR (f.reduction (c.startBin - 2), -0.8f, 1e-5f);
        EXPECT_NEAR (f.reduction (c.startBin), -2.4f, 1e-5f);
        EXPECT_NEAR (f.reduction (c.startBin + 2), -4.0f, 1e-5f);
        // The mean at the top divides by the bins that exist.
        EXPECT_NEAR (f.reduction (f.n() - 1), -4.0f, 1e-5f);
    }
}

TEST (HarmonicStage, SmoothingAtTheTopBinDividesByTheBinsThatExist)
{
    HarmonicFrame f;
    f.settings.deHarsh = 0.0f;
    f.settings.brightTrimDb = 4.0f;
    f.setAboveEnvelope (f.n() - 1, 7.0f);
    f.run();

    // The mean covers three bins at the top, four at the next one down and five at the third, so
    // the same 4 dB is divided by 3, 4 and 5.
    EXPECT_NEAR (f.reduction (f.n() - 1), -4.0f / 3.0f, 1e-5f);
    EXPECT_NEAR (f.reduction (f.n() - 2), -1.0f, 1e-5f);
    EXPECT_NEAR (f.reduction (f.n() - 3), -0.8f, 1e-5f);
}

// At a gap of 3 the louder bin removes the other one, whichever is lower; at a gap of 4 both stay
// and the levels decide only their order in the list.
TEST (HarmonicStage, PeaksKeepFourBinsApartLouderFirstThenLowerBin)
{
    struct Case { int gap; float levelA, levelB; std::vector<int> expectedOffsets; };
    const std::vector<Case> cases = {
        { 3, -20.0f, -18.0f, { 3 } },
        { 3, -20.0f, -20.0f, { 0 } }, // equal levels: the lower bin wins
        { 4, -20.0f, -18.0f, { 4, 0 } },
        { 4, -20.0f, -20.0f, { 0, 4 } },
    };
    constexpr int first = 700; // high enough that no series follows

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "gap " << c.gap << ", levels " << c.levelA << " / " << c.levelB);
        HarmonicFrame f;
        f.setAboveEnvelope (first, c.levelA - envelopeLevelDb);
        f.setAboveEnvelope (first + c.gap, c.levelB - envelopeLevelDb);
        f.run();

        std::vector<int> expected;
        for (const int offset : c.expectedOffsets)
            expected.push_back (first + offset);
        EXPECT_EQ (f.peakBins(), expected);
    }
}

TEST (HarmonicStage, SelectsAtMostTwelveQualifyingPeaksLoudestFirst)
{
    HarmonicFrame f;
    std::vector<int> expected;
    for (int k = 0; k < 16; ++k)
    {
        const int bin = 100 + 20 * k;
        f.setAboveEnvelope (bin, 60.0f - static_cast<float> (k));
        if (k < 12)
            expected.push_back (bin);
    }
    f.setBin (50, -60.5f, 19.5f); // too quiet
    // The level is 70 dB over envelopeDb while excessDb says 3, so the pick has to go by excessDb,
    // and exactly 3 does not pass.
    f.setBin (70, -10.0f, 3.0f);  // loudest, but not 3 dB above its envelope
    f.run();

    EXPECT_EQ (f.peakBins(), expected);
}

TEST (HarmonicStage, SeriesStopsNineBinsBelowTheTop)
{
    // 8 x f lands exactly on n - 9: the series ends after the 7th harmonic.
    struct Case { int fftSize; int f; };
    const Case cases[] = { { 2048, 127 }, { 4096, 255 }, { 8192, 511 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "FFT " << c.fftSize);
        HarmonicFrame f (c.fftSize);
        ASSERT_EQ (8 * c.f, f.n() - 9);
        f.setAboveEnvelope (c.f, fundamentalExcessDb);
        std::vector<int> expected;
        for (int h = 2; h * c.f < f.n(); ++h)
        {
            // The eighth harmonic is raised like the others, 60 - 13 = 47 dB under the fundamental
            // and so loud enough; the range limit alone keeps it out of the hits.
            f.setAboveEnvelope (h * c.f, 13.0f);
            if (h < 8)
                expected.push_back (h * c.f);
        }
        f.run();

        EXPECT_EQ (f.hitBins(), expected);
    }
}

TEST (HarmonicStage, PlateauFrameFillsEveryListWithoutAllocating)
{
    // Every bin of a plateau standing above the envelope is a candidate; twelve
    // peaks (the lowest bins, 4 apart) each find all 13 harmonics: 156 hits.
    HarmonicFrame f (8192);
    f.settings.brightTrimDb = 12.0f;
    for (int b = 0; b < f.n(); ++b)
        f.setBin (b, -20.0f, 10.0f);
    {
        AllocationCounter counter; // a fresh state: all room was made in prepare
        f.run();
        EXPECT_EQ (counter.count(), 0);
    }

    // All levels tie, so the lower bin wins each pick: the list starts at 3, the lowest bin
    // allowed, and moves on by the least spacing, up to 3 + 11 x 4 = 47.
    const std::vector<int> expectedPeaks { 3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47 };
    EXPECT_EQ (f.peakBins(), expectedPeaks);
    EXPECT_EQ (f.state.harmonicHits.size(), 156u);
}

} // namespace
} // namespace vel::test

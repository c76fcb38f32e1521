/*
 * Feeds level frames through the gain computation of a lane and checks its steps in order: median
 * envelope, excess over it, raw cut, Gaussian spreading, the merge with the harmonic cut, target
 * gain, and attack or release smoothing. EngineFixture supplies a prepared engine, flat frames and
 * the gain output; the steps are read back from the lane state after the frame. Other tests cover
 * what prepare sets up, the time coefficients, which lane publishes to the display, and that a
 * frame allocates nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "engine/EngineFixture.h"
#include "support/AllocationCounter.h"

namespace vel::test
{
namespace
{
constexpr auto fftSizes = EngineSettings::offeredFftSizes;
constexpr float floorDb = -40.0f;

EngineSettings resonanceSettings (float thresholdDb, float amount, float maxReductionDb, float focus = 0.5f)
{
    auto s = EngineFixture::quietSettings();
    s.thresholdDb = thresholdDb;
    s.amount = amount;
    s.maxReductionDb = maxReductionDb;
    s.focus = focus;
    return s;
}

// The raw cut is Amount x (excess - threshold), held at Max Reduction. At zero excess, 0.6 x (0 +
// 18) gives 10.8 dB, and 1 x (0 + 36) is held at 12.
TEST (LaneGainProc, FlatSpectrumIsCutByThresholdAmountAndCapEverywhere)
{
    struct Case { float thresholdDb, amount, maxReductionDb, expectedDb; };
    const Case cases[] = {
        { -18.0f, 0.6f, 12.0f, -10.8f }, // even bins at the envelope are cut with a negative threshold
        { 0.0f, 0.6f, 12.0f, 0.0f },
        { -18.0f, 0.0f, 12.0f, 0.0f },   // Amount 0 lists no bin
        { -36.0f, 1.0f, 12.0f, -12.0f }, // capped at Max Reduction
        { -10.0f, 1.0f, 30.0f, -10.0f },
    };

    for (const int fftSize : fftSizes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "FFT " << fftSize << ", threshold " << c.thresholdDb << ", amount " << c.amount);
            EngineFixture f (fftSize, resonanceSettings (c.thresholdDb, c.amount, c.maxReductionDb));
            f.runFrame (f.flat (floorDb));
            const auto& st = f.state();
            const int n = f.numBins();

            EXPECT_EQ (st.numReducedBins, c.expectedDb < 0.0f ? n : 0);
            for (int j = 0; j < n; ++j)
            {
                const auto i = static_cast<size_t> (j);
                ASSERT_EQ (st.envelopeDb[i], floorDb) << "bin " << j;
                ASSERT_EQ (st.excessDb[i], 0.0f) << "bin " << j;
                ASSERT_NEAR (st.focusReductionDb[i], c.expectedDb, 1e-5f) << "bin " << j;
                ASSERT_NEAR (st.targetGain[i], dbToGain (c.expectedDb), 1e-6f) << "bin " << j;
            }
        }
}

TEST (LaneGainProc, FlatSpectrumTargetGainMatchesReferenceValue)
{
    EngineFixture f (2048, resonanceSettings (-18.0f, 0.6f, 12.0f));
    f.runFrame (f.flat (floorDb));
    // 10^(-10.8 / 20) = 0.2884, written out as a number instead of calling dbToGain, on which the
    // test above relies.
    EXPECT_NEAR (f.state().targetGain[500], 0.2884f, 5e-5f);
}

TEST (LaneGainProc, LoudBinIsCappedAndSpreadsDeepestWins)
{
    // One bin 20 dB above a flat spectrum: the medians ignore it, the bin is cut by
    // the cap, the Gaussian tail wins over the flat -10.8 dB where it is deeper.
    struct Case { float focus; float expectedDb[5]; }; // distance 0 .. 4 from the loud bin
    // Focus 0.5 gives a sigma of 5: at distance 2 the tail is 12 x exp(-4 / 50) = 11.08 dB and
    // still wins, at distance 3 it is 10.02 dB and loses to the flat 10.8. Focus 0 gives a sigma
    // of 1, where the tail is down to 7.28 dB at distance 1.
    const Case cases[] = {
        { 0.5f, { -12.0f, -11.7624f, -11.0774f, -10.8f, -10.8f } },
        { 0.0f, { -12.0f, -10.8f, -10.8f, -10.8f, -10.8f } },
    };
    constexpr int loudBin = 300;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "focus " << c.focus);
        EngineFixture f (2048, resonanceSettings (-18.0f, 0.6f, 12.0f, c.focus));
        auto levels = f.flat (floorDb);
        levels[loudBin] = floorDb + 20.0f;
        f.runFrame (levels);
        const auto& st = f.state();

        EXPECT_EQ (st.envelopeDb[loudBin], floorDb);
        EXPECT_NEAR (st.rawReductionDb()[loudBin], -12.0f, 1e-6f);
        EXPECT_NEAR (st.rawReductionDb()[loudBin + 1], -10.8f, 1e-5f);
        for (int d = 0; d < 5; ++d)
        {
            EXPECT_NEAR (st.focusReductionDb[static_cast<size_t> (loudBin + d)], c.expectedDb[d], 1e-4f) << "distance " << d;
            EXPECT_NEAR (st.focusReductionDb[static_cast<size_t> (loudBin - d)], c.expectedDb[d], 1e-4f) << "distance " << -d;
        }
    }
}

TEST (LaneGainProc, FocusSetsGaussianWidthAndReach)
{
    // A single listed bin cut by 30 dB: its Gaussian tail reaches exactly spreadRadius bins.
    struct Case { float focus; float sigma; int radius; };
    // Sigma is 1 + 8 x focus and the reach is 2.5 sigma rounded up: 2.5, 12.5 and 22.5 become 3,
    // 13 and 23.
    const Case cases[] = { { 0.0f, 1.0f, 3 }, { 0.5f, 5.0f, 13 }, { 1.0f, 9.0f, 23 } };
    constexpr int loudBin = 400;
    constexpr float cutDb = -30.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "focus " << c.focus);
        // With a threshold of 0 the flat bins ask for no cut, so the tail of the one listed bin
        // can be read on its own.
        EngineFixture f (4096, resonanceSettings (0.0f, 1.0f, 30.0f, c.focus));
        auto levels = f.flat (floorDb);
        levels[loudBin] = floorDb - cutDb;
        f.runFrame (levels);
        const auto& st = f.state();

        ASSERT_EQ (st.reducedBins.size(), 1u);
        EXPECT_EQ (st.reducedBins[0], loudBin);
        EXPECT_EQ (st.spreadRadius, c.radius);
        EXPECT_FLOAT_EQ (st.gaussDenominator, 2.0f * c.sigma * c.sigma);

        // Goes one bin past the reach, where the tail ends in a step: with sigma 1 it is 30 x
        // exp(-4.5) = 0.33 dB at distance 3 and zero at distance 4.
        for (int d = 0; d <= c.radius + 1; ++d)
        {
            const double sigma = static_cast<double> (c.sigma);
            const double expected = d > c.radius ? 0.0 : static_cast<double> (cutDb) * std::exp (-d * d / (2.0 * sigma * sigma));
            for (const int j : { loudBin - d, loudBin + d })
                EXPECT_NEAR (st.focusReductionDb[static_cast<size_t> (j)], expected, 1e-4) << "distance " << d;
        }
    }
}

TEST (LaneGainProc, EnvelopeFollowsRampAndHoldsItsEnds)
{
    // On a rising ramp each uncut neighbourhood's median is its centre's level.
    // Below the first centre the envelope holds bin 4's median; above the last
    // centre, whose neighbourhood is cut at the top bin, it holds that median,
    // the upper middle of an even count where there is one.
    struct Case { int fftSize; int lastCentre; int lastMedianBin; };
    // A neighbourhood spans 6 % of its centre to both sides. Centre 968 has 58 bins each way, cut
    // to 910 to 1024: 115 values with bin 967 in the middle. Centre 3871 is left with the 458 bins
    // 3639 to 4096, and index 458 / 2 = 229 is bin 3868.
    const Case cases[] = { { 2048, 968, 967 }, { 4096, 1936, 1934 }, { 8192, 3871, 3868 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "FFT " << c.fftSize);
        EngineFixture f (c.fftSize);
        const int n = f.numBins();
        std::vector<float> ramp (static_cast<size_t> (n));
        for (int j = 0; j < n; ++j)
            ramp[static_cast<size_t> (j)] = -100.0f + 60.0f * static_cast<float> (j) / static_cast<float> (n);
        f.runFrame (ramp);
        const auto& env = f.state().envelopeDb;

        ASSERT_EQ (f.state().centreBins.back(), c.lastCentre);
        for (int j = 0; j <= 4; ++j)
            EXPECT_EQ (env[static_cast<size_t> (j)], ramp[4]) << "bin " << j;
        const auto& centres = f.state().centreBins;
        // Bins after this centre are interpolated towards the last median, which lies below the
        // level at its own centre, so they leave the ramp and are not compared.
        const int lastUncutCentre = centres[centres.size() - 2];
        for (int j = 5; j <= lastUncutCentre; ++j)
            ASSERT_NEAR (env[static_cast<size_t> (j)], ramp[static_cast<size_t> (j)], 1e-4f) << "bin " << j;
        for (int j = c.lastCentre; j < n; ++j)
            ASSERT_EQ (env[static_cast<size_t> (j)], ramp[static_cast<size_t> (c.lastMedianBin)]) << "bin " << j;
    }
}

TEST (LaneGainProc, EnvelopeAndSpreadingMatchAStraightforwardReference)
{
    // Reference: full sort of each neighbourhood, the interpolation rule
    // "first r with centreBins[r+1] >= j" evaluated literally, and exp per
    // pair of bins for the spreading; compared bit for bit.
    std::mt19937 random (7);
    std::normal_distribution<float> noise (-50.0f, 12.0f);
    // One entry for each offered FFT size, read by the same index; a further size needs a further
    // entry here.
    const float focusPerSize[] = { 0.0f, 0.37f, 1.0f };

    for (size_t sizeIndex = 0; sizeIndex < std::size (fftSizes); ++sizeIndex)
    {
        const int fftSize = fftSizes[sizeIndex];
        const float focus = focusPerSize[sizeIndex];
        SCOPED_TRACE (testing::Message() << "FFT " << fftSize << ", focus " << focus);
        EngineFixture f (fftSize, resonanceSettings (-6.0f, 0.8f, 20.0f, focus));
        const int n = f.numBins();
        std::vector<float> levels (static_cast<size_t> (n));
        for (auto& l : levels)
            l = noise (random);
        f.runFrame (levels);
        const auto& st = f.state();
        const auto& centres = st.centreBins;

        std::vector<float> medians;
        for (const int c : centres)
        {
            // These bounds have to match the engine: a half width of 6 % of the centre but at
            // least 2 bins, bin 0 left out, and the upper end cut at n - 1.
            const int h = std::max (2, static_cast<int> (std::lround (static_cast<float> (c) * 0.06f)));
            std::vector<float> hood (levels.begin() + std::max (1, c - h), levels.begin() + std::min (n - 1, c + h) + 1);
            std::sort (hood.begin(), hood.end());
            medians.push_back (hood[hood.size() / 2]);
            ASSERT_EQ (st.centreMedians[medians.size() - 1], medians.back()) << "centre " << c;
        }

        for (int j = centres.front(); j <= centres.back(); ++j)
        {
            // A bin on a centre, other than the first, ends the segment below it with t = 1 and
            // does not start the next with t = 0. The two can differ in the last bit, which the
            // exact comparison would notice. The search stays inside the list because j stops at
            // the last centre.
            size_t r = 0;
            while (centres[r + 1] < j)
                ++r;
            const float t = static_cast<float> (j - centres[r]) / static_cast<float> (centres[r + 1] - centres[r]);
            const float expected = medians[r] + (medians[r + 1] - medians[r]) * t;
            ASSERT_EQ (st.envelopeDb[static_cast<size_t> (j)], expected) << "bin " << j;
            ASSERT_EQ (st.excessDb[static_cast<size_t> (j)], levels[static_cast<size_t> (j)] - expected) << "bin " << j;
        }

        // Focus 0.37 gives a sigma of 3.96 and a radius of ceil(9.9) = 10. Regrouping these float
        // steps may change the last bit and break the exact comparison below.
        const float sigma = focus * 8.0f + 1.0f;
        const float denominator = 2.0f * sigma * sigma;
        const int radius = static_cast<int> (std::ceil (2.5f * sigma));
        std::vector<float> spread (static_cast<size_t> (n), 0.0f);
        for (int b = 0; b < n; ++b)
        {
            const float r = st.rawReductionDb()[b];
            if (r >= 0.0f)
                continue;
            for (int j = std::max (0, b - radius); j <= std::min (n - 1, b + radius); ++j)
            {
                // Cuts are negative, so the smaller value is the deeper one and replaces the
                // stored one; bins out of reach keep the initial 0.
                const float v = std::exp (-static_cast<float> ((j - b) * (j - b)) / denominator) * r;
                if (spread[static_cast<size_t> (j)] > v)
                    spread[static_cast<size_t> (j)] = v;
            }
        }
        // Makes sure the comparison below is not between two arrays of zeros.
        EXPECT_GT (st.numReducedBins, 10);
        for (int j = 0; j < n; ++j)
            ASSERT_EQ (st.focusReductionDb[static_cast<size_t> (j)], spread[static_cast<size_t> (j)]) << "bin " << j;
    }
}

TEST (LaneGainProc, SixValueNeighbourhoodSelectsItsFourthSmallest)
{
    // With N = 112 the last centre (54) has h = 3 and is cut at the top bin 56,
    // leaving the six values of bins 51 .. 56. Lane 1, which publishes nothing.
    EngineFixture f (2048);
    auto& st = f.state (1);
    // Prepares this lane state alone, for 112 / 2 + 1 = 57 bins, while the engine stays at 2048.
    // The lane is therefore called directly with its own bin count.
    st.prepare (112, testSampleRate, 8.0f, 350.0f);
    ASSERT_EQ (st.centreBins.back(), 54);

    std::vector<float> levels (57, -70.0f);
    // Sorted, these are -60, -50, -40, -30, -20 and -10, and index 6 / 2 = 3 picks -30.
    const float hood[] = { -30.0f, -10.0f, -60.0f, -20.0f, -50.0f, -40.0f };
    std::copy (std::begin (hood), std::end (hood), levels.begin() + 51);
    f.engine.laneProcs[1].computeGains (levels.data(), f.gains.data(), 57);

    EXPECT_EQ (st.centreMedians[st.centreBins.size() - 1], -30.0f);
    EXPECT_EQ (st.envelopeDb[55], -30.0f);
    EXPECT_EQ (st.envelopeDb[56], -30.0f);
}

TEST (LaneGainProc, TheDeeperOfResonanceAndHarmonicCutsWinsAndTheyNeverAdd)
{
    // Bin 100 stands 20 dB up, its second harmonic (bin 200) 8 dB up. At bin 200
    // the resonance cut (-4.8 dB) is deeper than the smoothed harmonic cut; three
    // bins further out only the harmonic cut reaches.
    auto settings = resonanceSettings (0.0f, 0.6f, 12.0f, 0.0f);
    settings.deHarsh = 1.0f;
    EngineFixture f (2048, settings);
    auto levels = f.flat (floorDb);
    levels.at (100) = floorDb + 20.0f;
    levels.at (200) = floorDb + 8.0f;
    f.runFrame (levels);
    const auto& st = f.state();

    // 0.6 x 8 = 4.8 dB; adding the harmonic cut on top would go deeper than this.
    EXPECT_NEAR (st.totalReductionDb[200], -4.8f, 1e-5f);
    EXPECT_LT (st.harmonicReductionDb[200], 0.0f);
    // With sigma 1 the Gaussian has fallen to 4.8 x exp(-4.5) = 0.05 dB three bins out, while the
    // smoothed harmonic cut still has 0.12 of its depth there.
    EXPECT_LT (st.harmonicReductionDb[203], st.focusReductionDb[203]);
    EXPECT_EQ (st.totalReductionDb[203], st.harmonicReductionDb[203]);
    for (size_t j = 0; j < st.totalReductionDb.size(); ++j)
    {
        ASSERT_EQ (st.totalReductionDb[j], std::min (st.focusReductionDb[j], st.harmonicReductionDb[j])) << "bin " << j;
        ASSERT_NEAR (st.targetGain[j], dbToGain (st.totalReductionDb[j]), 1e-6f) << "bin " << j;
    }
}

// A frame moves the gain by coefficient x (target - gain). Falling from 1 towards 0.2884 with
// 0.7364 lands at 0.476; rising from 0.2 towards 1 with 0.03 lands at 0.224.
TEST (LaneGainProc, GainsMoveByReleaseWhenRisingAndByAttackWhenFalling)
{
    // FFT 2048 at 48 kHz, attack 8 ms, release 350 ms: coefficients 0.7364 and 0.0300.
    struct Case { const char* what; float startGain; float thresholdDb; float expectedGain; };
    const float cutTarget = 0.28840f; // -10.8 dB
    const Case cases[] = {
        { "falling", 1.0f, -18.0f, 1.0f + (cutTarget - 1.0f) * 0.7364f },
        { "rising", 0.2f, 0.0f, 0.2f + 0.8f * 0.0300f },
        { "rising from prepare", 0.0f, 0.0f, 0.0300f },
        { "at target", 1.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto settings = resonanceSettings (c.thresholdDb, 0.6f, 12.0f);
        settings.attackMs = 8.0f;
        settings.releaseMs = 350.0f;
        EngineFixture f (2048, settings);
        auto& smoothed = f.state().smoother.smoothedGain;
        std::fill (smoothed.begin(), smoothed.end(), c.startGain);
        f.runFrame (f.flat (floorDb));

        for (const int j : { 0, 100, 1024 })
        {
            EXPECT_NEAR (f.gains[static_cast<size_t> (j)], c.expectedGain, 2e-4f) << "bin " << j;
            EXPECT_EQ (f.gains[static_cast<size_t> (j)], smoothed[static_cast<size_t> (j)]);
        }
        // With gain and target both at 1 the step is zero, so the result has to be exactly 1 and
        // not merely close to it.
        if (c.startGain == 1.0f && c.thresholdDb == 0.0f)
        {
            EXPECT_EQ (f.gains[100], 1.0f);
        }
    }
}

TEST (LaneGainState, PrepareBuildsSixthOctaveCentresAndSilentGains)
{
    // Doubling the FFT size adds one octave of bins and so six centres: 47, 53, 59.
    struct Case { int fftSize; size_t numCentres; int lastCentre; };
    const Case cases[] = { { 2048, 47, 968 }, { 4096, 53, 1936 }, { 8192, 59, 3871 } };
    // A sixth of an octave above bin 4 is less than one bin, so the low centres go up in single
    // bins instead. They must not repeat, since the interpolation divides by the distance between
    // neighbours.
    const std::vector<int> firstCentres { 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "FFT " << c.fftSize);
        EngineFixture f (c.fftSize);
        for (int lane = 0; lane < SpectralEngine::numLanes; ++lane)
        {
            const auto& st = f.state (lane);
            EXPECT_EQ (st.centreBins.size(), c.numCentres);
            EXPECT_EQ (st.centreBins.back(), c.lastCentre);
            EXPECT_TRUE (std::equal (firstCentres.begin(), firstCentres.end(), st.centreBins.begin()));
            EXPECT_EQ (static_cast<int> (st.smoother.smoothedGain.size()), f.numBins());
            // Gains start at silence, so the first frames fade in by the release coefficient.
            EXPECT_TRUE (std::all_of (st.smoother.smoothedGain.begin(), st.smoother.smoothedGain.end(), [] (float g) { return g == 0.0f; }));
            EXPECT_TRUE (std::all_of (st.envelopeDb.begin(), st.envelopeDb.end(), [] (float v) { return v == -80.0f; }));
            EXPECT_TRUE (std::all_of (st.inputDb.begin(), st.inputDb.end(), [] (float v) { return v == -80.0f; }));
        }
    }
}

TEST (GainSmoother, CoefficientsAreFrameTimeConstantsWithAHalfMillisecondFloor)
{
    struct Case { int fftSize; float attackMs, releaseMs, attackCoeff, releaseCoeff; };
    // The coefficient is 1 - exp(-frame time / time constant). The numbers fit a frame step of a
    // quarter of the FFT size: 512 samples at 48 kHz last 10.67 ms, and 1 - exp(-10.67 / 8) =
    // 0.7364.
    const Case cases[] = {
        { 2048, 8.0f, 350.0f, 0.7364f, 0.0300f },
        { 4096, 8.0f, 350.0f, 0.9305f, 0.0591f },
        { 8192, 8.0f, 350.0f, 0.9952f, 0.1148f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "FFT " << c.fftSize);
        EngineFixture f (c.fftSize);
        f.engine.setTimes (c.attackMs, c.releaseMs);
        EXPECT_NEAR (f.state (0).smoother.attackCoeff, c.attackCoeff, 5e-5f);
        EXPECT_NEAR (f.state (1).smoother.releaseCoeff, c.releaseCoeff, 5e-5f);

        f.engine.setTimes (0.5f, 0.5f);
        const auto floorCoeff = f.state().smoother.attackCoeff;
        f.engine.setTimes (0.01f, 0.2f);
        EXPECT_EQ (f.state().smoother.attackCoeff, floorCoeff);
        EXPECT_EQ (f.state().smoother.releaseCoeff, floorCoeff);
    }

    // The processor hands the same times over with every block: another
    // frame length must still change the coefficients.
    EngineFixture f (2048);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "re-prepared at FFT " << c.fftSize);
        auto settings = f.engine.settings;
        settings.fftSize = c.fftSize;
        settings.attackMs = c.attackMs;
        settings.releaseMs = c.releaseMs;
        f.engine.prepare (settings);
        f.engine.setTimes (c.attackMs, c.releaseMs);
        EXPECT_NEAR (f.state (1).smoother.attackCoeff, c.attackCoeff, 5e-5f);
        EXPECT_NEAR (f.state (0).smoother.releaseCoeff, c.releaseCoeff, 5e-5f);
    }
}

TEST (LaneGainProc, OnlyLaneZeroPublishesAndAnUnpreparedStateLeavesGainsAlone)
{
    EngineFixture f (4096);
    const auto levels = f.flat (floorDb);

    // Lane 1 has to go first: after a frame on lane 0 the snapshot holds points, and a count of 0
    // could no longer show that lane 1 stays silent.
    f.runFrame (levels, 1);
    EXPECT_EQ (f.engine.display.snapshot.numPoints, 0);

    f.runFrame (levels, 0);
    EXPECT_EQ (f.engine.display.snapshot.numPoints, 512);

    DisplayFeed feed;
    feed.ready = true;
    LaneGainState unprepared;
    LaneGainProc orphan (f.engine.settings, unprepared, &feed);
    // 0.5 is neither silence nor unity gain, so a call that wrote one of these would be noticed.
    std::fill (f.gains.begin(), f.gains.end(), 0.5f);
    orphan.computeGains (levels.data(), f.gains.data(), f.numBins());
    EXPECT_TRUE (std::all_of (f.gains.begin(), f.gains.end(), [] (float g) { return g == 0.5f; }));
    EXPECT_EQ (feed.snapshot.numPoints, 0) << "nothing is published for a frame that was not computed";
}

TEST (LaneGainProc, WorstCaseFrameAllocatesNothing)
{
    // Every bin listed (threshold -36), the widest spreading, and a comb of
    // two loud bins in seven: two in seven bins are candidates, twelve peaks
    // each find all thirteen harmonics, and lane 0 publishes its markers.
    auto settings = resonanceSettings (-36.0f, 1.0f, 30.0f, 1.0f);
    settings.deHarsh = 1.0f;
    settings.brightTrimDb = 12.0f;
    EngineFixture f (8192, settings);
    auto levels = f.flat (floorDb);
    // Loud bins stay a minority in the neighbourhoods, at most 2 of 5 or 4 of 9, so the medians
    // remain at the floor and the loud bins keep their 20 dB of excess.
    for (size_t j = 0; j < levels.size(); ++j)
        if (j % 7 < 2)
            levels[j] = floorDb + 20.0f;

    {
        AllocationCounter counter;
        f.runFrame (levels);
        EXPECT_EQ (counter.count(), 0);
    }
    // The flat bins alone ask for 1 x (0 + 36) dB, held at 30, so all 4097 bins are listed and
    // spread over the widest reach of 23 bins.
    EXPECT_EQ (f.state().numReducedBins, f.numBins());
    EXPECT_EQ (f.state().peaks.size(), 12u);
    EXPECT_EQ (f.state().harmonicHits.size(), 156u);
    EXPECT_EQ (f.engine.display.snapshot.numMarkers, 96);
}

} // namespace
} // namespace vel::test

/*
 * Runs single frames through the engine and inspects the snapshot published for display: its 512
 * points, its marker list and the lock that guards it. Most tests shape a spectrum from a flat
 * floor, call runFrame and compare the snapshot with the engine state it was built from. The gain
 * test fills the state by hand and calls buildSnapshot directly. The last test holds the lock
 * itself to tell the waiting writer from the reader that gives up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/EngineFixture.h"

namespace vel::test
{
namespace
{
constexpr float floorDb = -40.0f;

// Only the threshold varies between tests. With amount 0.6, a level 20 dB over the threshold is
// cut by 12 dB, which is also maxReductionDb, and one 8 dB over by 4.8 dB.
EngineSettings markerSettings (float thresholdDb)
{
    EngineSettings s;
    s.thresholdDb = thresholdDb;
    s.amount = 0.6f;
    s.maxReductionDb = 12.0f;
    s.focus = 0.0f;
    s.deHarsh = 1.0f;
    s.oddBias = 0.6f;
    s.brightTrimDb = 0.0f;
    return s;
}

/** A resonance at bin 100 (20 dB up) whose second harmonic stands 8 dB up. */
std::vector<float> resonanceWithHarmonic (const EngineFixture& f)
{
    auto levels = f.flat (floorDb);
    levels.at (100) = floorDb + 20.0f;
    levels.at (200) = floorDb + 8.0f;
    return levels;
}

TEST (SpectrumSnapshot, PublishesTheLowest512BinsOfLaneZero)
{
    struct Case { int fftSize; float lastPointHz; };
    // Point 511 lies at 511 times the bin width at 48 kHz: 511 * 48000 / 2048 = 11976.5625.
    // Doubling the FFT size halves the range shown, as the number of points stays at 512.
    const Case cases[] = { { 2048, 11976.5625f }, { 4096, 5988.28125f }, { 8192, 2994.140625f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "FFT " << c.fftSize);
        EngineFixture f (c.fftSize, markerSettings (-18.0f));
        f.runFrame (resonanceWithHarmonic (f));
        const auto& snap = f.engine.display.snapshot;
        const auto& st = f.state();

        ASSERT_EQ (snap.numPoints, 512);
        EXPECT_EQ (snap.frequencyHz[0], 0.0f);
        EXPECT_EQ (snap.frequencyHz[511], c.lastPointHz);
        for (size_t i = 0; i < 512; ++i)
        {
            ASSERT_EQ (snap.inputDb[i], st.inputDb[i]);
            ASSERT_EQ (snap.envelopeDb[i], st.envelopeDb[i]);
            // Levels are copied and must match exactly, but the gain goes through a logarithm
            // computed another way here, so it gets a tolerance.
            ASSERT_NEAR (snap.gainDb[i], 20.0f * std::log10 (st.smoother.smoothedGain[i]), 1e-4f);
        }
    }
}

TEST (SpectrumSnapshot, ResonanceMarkersComeFirstThenHarmonics)
{
    // Focus 0 spreads the cut at bin 100 (-12 dB) and at bin 200 (-4.8 dB) below
    // -0.5 dB over +-2 bins; bin 200 is also the second harmonic of bin 100.
    EngineFixture f (2048, markerSettings (0.0f));
    f.runFrame (resonanceWithHarmonic (f));
    const auto& snap = f.engine.display.snapshot;
    const float binHz = 48000.0f / 2048.0f;

    const int resonanceBins[] = { 98, 99, 100, 101, 102, 198, 199, 200, 201, 202 };
    // Ten resonance markers plus one harmonic. Bin 200 appears twice, as resonance marker 7 and as
    // harmonic marker 10, so the two kinds are not merged.
    ASSERT_EQ (snap.numMarkers, 11);
    for (int k = 0; k < 10; ++k)
    {
        const auto& marker = snap.markers[static_cast<size_t> (k)];
        const auto bin = static_cast<size_t> (resonanceBins[k]);
        EXPECT_EQ (marker.kind, MarkerKind::resonance);
        EXPECT_EQ (marker.frequencyHz, binHz * static_cast<float> (bin));
        EXPECT_EQ (marker.amountDb, f.state().focusReductionDb[bin]);
        EXPECT_EQ (marker.peakDb, f.state().inputDb[bin]);
    }
    EXPECT_NEAR (snap.markers[2].amountDb, -12.0f, 1e-5f);

    const auto& harmonic = snap.markers[10];
    EXPECT_EQ (harmonic.kind, MarkerKind::harmonic);
    EXPECT_EQ (harmonic.frequencyHz, binHz * 200.0f);
    // A harmonic's amount is its height above the floor, negated, and not the 4.8 dB cut that the
    // resonance marker on the same bin carries.
    EXPECT_FLOAT_EQ (harmonic.amountDb, -8.0f);
    EXPECT_FLOAT_EQ (harmonic.peakDb, floorDb + 8.0f);
}

TEST (SpectrumSnapshot, AtMost96MarkersAndResonancesCrowdOutHarmonics)
{
    EngineFixture f (2048, markerSettings (-18.0f)); // every bin is cut by 10.8 dB or more
    f.runFrame (resonanceWithHarmonic (f));
    const auto& snap = f.engine.display.snapshot;

    // Without this check the test could pass merely because no harmonic was found, rather than
    // because the resonances filled the list first.
    EXPECT_FALSE (f.state().harmonicHits.empty());
    ASSERT_EQ (snap.numMarkers, 96);
    for (size_t k = 0; k < 96; ++k)
        ASSERT_EQ (snap.markers[k].kind, MarkerKind::resonance);
    // Resonances are listed by rising bin and cut off at 96, so the peak at bin 100 gets no marker
    // here although its level is the highest.
    EXPECT_EQ (snap.markers[0].frequencyHz, 48000.0f / 2048.0f);         // bin 1, never DC
    EXPECT_EQ (snap.markers[95].frequencyHz, 96.0f * 48000.0f / 2048.0f); // bin 96
}

TEST (SpectrumSnapshot, AFrameWithoutCutsHasNoMarkers)
{
    EngineFixture f (4096, markerSettings (0.0f));
    f.runFrame (f.flat (floorDb));
    EXPECT_EQ (f.engine.display.snapshot.numPoints, 512);
    EXPECT_EQ (f.engine.display.snapshot.numMarkers, 0);
}

TEST (SpectrumSnapshot, GainsAtOrBelowOneNanoFloorAtMinus160Db)
{
    struct Case { float gain, expectedDb; };
    // The floor replaces the result for gains up to 1e-9 and does not clamp larger ones: 2e-9
    // converts to 20 * log10 (2e-9) = -173.98, lower than the floor itself.
    const Case cases[] = { { 0.0f, -160.0f }, { 1e-9f, -160.0f }, { 2e-9f, -173.9794f }, { 0.5f, -6.0206f }, { 1.0f, 0.0f } };

    EngineFixture f (2048);
    auto& smoothed = f.state().smoother.smoothedGain;
    for (size_t k = 0; k < std::size (cases); ++k)
        smoothed[k] = cases[k].gain;

    SpectrumSnapshot snap;
    f.engine.buildSnapshot (snap);
    for (size_t k = 0; k < std::size (cases); ++k)
        EXPECT_NEAR (snap.gainDb[k], cases[k].expectedDb, 1e-3f) << "gain " << cases[k].gain;
}

TEST (SpectrumSnapshot, WriterWaitsForAHeldLockWhileReadersSkip)
{
    EngineFixture f (2048);
    f.engine.display.ready = false;
    SpectrumSnapshot copy;
    EXPECT_FALSE (f.engine.tryReadSnapshot (copy)) << "nothing is read before the engine is ready";
    f.engine.display.ready = true;

    ASSERT_TRUE (f.engine.display.lock.tryEnter()); // a reader holds it
    std::thread writer ([&] { f.engine.display.publish (f.state()); });
    // Gives the writer time to reach the lock. A slow start cannot fail the test, since the
    // snapshot is then just as unwritten.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    EXPECT_EQ (f.engine.display.snapshot.numPoints, 0) << "the writer must wait, not write";
    // A marker value that no snapshot would hold, so a partial or full copy by the failed read
    // shows up.
    copy.numPoints = -7;
    EXPECT_FALSE (f.engine.tryReadSnapshot (copy));
    EXPECT_EQ (copy.numPoints, -7) << "a reader that fails its one attempt copies nothing";

    // Must come before the join: the writer is blocked on this lock and would otherwise never
    // finish.
    f.engine.display.lock.exit();
    writer.join();
    EXPECT_FALSE (f.engine.display.lock.isHeld());
    ASSERT_TRUE (f.engine.tryReadSnapshot (copy));
    EXPECT_EQ (copy.numPoints, 512);
}

} // namespace
} // namespace vel::test

/*
 * Drives the spectral engine with noise or hand-made levels and checks what latestFrame reports
 * per lane: a frame counter, the last sample covered, the bin count and the gains. One test feeds
 * levels straight in through the fixture, the other pushes audio through lane 0, where frames
 * depend on samples accumulated across calls.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/EngineFixture.h"
#include "support/Noise.h"

namespace vel
{
namespace
{
using test::EngineFixture;

TEST (SpectralEngineFrames, LatestFrameHoldsTheGainsTheStageGaveAndCountsOnlyItsOwnLane)
{
    EngineFixture fixture (4096);
    EXPECT_EQ (fixture.engine.latestFrame (0).count, 0);

    for (int frame = 1; frame <= 3; ++frame)
    {
        auto levels = fixture.flat (-40.0f);
        // Bins 300, 600 and 900 in turn, so gains left over from an earlier frame would not match.
        levels[static_cast<size_t> (300 * frame)] = 0.0f; // a resonance that moves: every frame's gains differ
        fixture.runFrame (levels);

        const auto latest = fixture.engine.latestFrame (0);
        ASSERT_EQ (latest.count, frame);
        ASSERT_EQ (latest.numBins, 2049);
        EXPECT_TRUE (std::equal (fixture.gains.begin(), fixture.gains.end(), latest.gains)) << "frame " << frame;
        EXPECT_EQ (fixture.engine.latestFrame (1).count, 0);
    }
}

TEST (SpectralEngineFrames, FramesCompleteOncePerHopOfInputWhateverTheBlocks)
{
    for (const int fftSize : EngineSettings::offeredFftSizes)
    {
        SCOPED_TRACE (fftSize);
        EngineFixture fixture (fftSize);
        auto& lane = fixture.engine.getLane (0);
        const int hop = lane.getHopSize();
        const auto input = test::noiseSamples (static_cast<size_t> (fftSize * 5), 17);
        std::vector<float> output (input.size());

        int fed = 0;
        for (const int block : { 1, hop - 2, 700, 3 * hop + 5, 64, fftSize })
        {
            lane.process (input.data() + fed, output.data() + fed, block);
            fed += block;
            const auto latest = fixture.engine.latestFrame (0);
            // Integer division drops the unfinished hop: with a hop of 512, feeding 1, 510 and 700
            // samples gives totals 1, 511 and 1211, so counts 0, 0 and 2.
            ASSERT_EQ (latest.count, fed / hop) << "after " << fed << " samples";
            EXPECT_EQ (latest.endSample, latest.count * hop);
            EXPECT_EQ (latest.numBins, fftSize / 2 + 1);
        }

        // A new prepare starts counting again.
        fixture.engine.prepare (fixture.engine.settings);
        EXPECT_EQ (fixture.engine.latestFrame (0).count, 0);
    }
}

} // namespace
} // namespace vel

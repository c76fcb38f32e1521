/*
 * Checks the short-time Fourier lane as a black box: with every gain at one, its output must equal
 * the input delayed by one frame length. UnityGains stands in for the gain stage and records how
 * often and with which levels it is called. runInBlocks feeds the lane in chosen block sizes and
 * nullDepthDb measures how far the result is from a pure delay. A lane must be prepared before use
 * and carries its state from one process call to the next, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "engine/StftLane.h"
#include "support/Noise.h"

namespace vel
{
namespace
{
/** Passes every bin through unchanged, so the lane is a pure delay. */
class UnityGains final : public FrameGainProcessor
{
public:
    void computeGains (const float* magnitudesDb, float* gains, int numBins) override
    {
        // Copied, because the test reads the levels after process has returned; the size of the
        // copy also tells how many bins the lane passed.
        lastLevels.assign (magnitudesDb, magnitudesDb + numBins);
        std::fill (gains, gains + numBins, 1.0f);
        ++frames;
    }

    std::vector<float> lastLevels;
    int frames = 0;
};

/** Runs a signal through a lane in blocks whose sizes cycle through the list. */
std::vector<float> runInBlocks (StftLane& lane, const std::vector<float>& input, const std::vector<int>& blockSizes)
{
    // Prefilled with a value far from any expected output, so samples the lane fails to write show
    // up as large errors.
    std::vector<float> output (input.size(), 123.0f);
    size_t position = 0;
    for (size_t b = 0; position < input.size(); ++b)
    {
        // The last block is shortened to what is left: 1000 samples in blocks of 300 run as 300,
        // 300, 300 and 100.
        const auto n = std::min (static_cast<size_t> (blockSizes[b % blockSizes.size()]), input.size() - position);
        lane.process (input.data() + position, output.data() + position, static_cast<int> (n));
        position += n;
    }
    return output;
}

/** Worst error of output against input delayed by exactly delay samples, in dB
    relative to the input's peak. The first delay samples must be silent. */
double nullDepthDb (const std::vector<float>& input, const std::vector<float>& output, int delay)
{
    double worst = 0.0;
    for (size_t i = 0; i < output.size(); ++i)
    {
        const double expected = i < static_cast<size_t> (delay) ? 0.0 : static_cast<double> (input[i - static_cast<size_t> (delay)]);
        worst = std::max (worst, std::abs (static_cast<double> (output[i]) - expected));
    }
    // Takes 0.5 as the input's peak, so a limit of -110 dB allows an error of about 1.6e-6. The
    // tiny addend keeps the logarithm finite for a perfect match, which gives -600 dB.
    return 20.0 * std::log10 (worst / 0.5 + 1e-30);
}

struct LaneCase
{
    int fftSize;
    int expectedHop;
    int expectedBins;
};

class StftLaneSizes : public ::testing::TestWithParam<LaneCase>
{
};

TEST_P (StftLaneSizes, UnityGainsDelayByExactlyTheFrameLengthForAnyBlockSizes)
{
    const auto [fftSize, hop, bins] = GetParam();
    const auto input = test::noiseSamples (static_cast<size_t> (fftSize * 6 + 333), 7);

    // Sizes just below, at and just above a hop move the frame boundary through the block; 3 * hop
    // + 7 makes several frames complete in one call, and the last pattern mixes all of this.
    const std::vector<std::vector<int>> blockPatterns {
        { 1 }, { hop - 1 }, { hop }, { hop + 1 }, { 3 * hop + 7 }, { 1, 17, hop, 5, 2 * hop + 3, 64 },
    };

    for (const auto& pattern : blockPatterns)
    {
        // Fresh objects for each pattern, so no samples or counts carry over from the one before.
        UnityGains gains;
        StftLane lane;
        lane.prepare (fftSize, 48000.0f, &gains);
        const auto output = runInBlocks (lane, input, pattern);

        EXPECT_LT (nullDepthDb (input, output, fftSize), -110.0) << "first block size " << pattern.front();
        EXPECT_EQ (gains.lastLevels.size(), static_cast<size_t> (bins));
    }
}

TEST_P (StftLaneSizes, FrameGeometryAndWindow)
{
    const auto [fftSize, hop, bins] = GetParam();
    UnityGains gains;
    StftLane lane;
    lane.prepare (fftSize, 48000.0f, &gains);

    EXPECT_EQ (lane.getHopSize(), hop);
    EXPECT_EQ (lane.getNumBins(), bins);

    const auto& window = lane.getWindow();
    ASSERT_EQ (window.size(), static_cast<size_t> (fftSize));
    EXPECT_EQ (window[0], 0.0f);
    EXPECT_FLOAT_EQ (window[static_cast<size_t> (fftSize / 2)], 1.0f);
    EXPECT_GT (window.back(), 0.0f); // periodic: no closing zero

    // Four frames overlap every sample: the squared windows sum to 1.5.
    for (int i = 0; i < hop; i += 37)
    {
        // Adds up the window at the four positions one sample takes as frames advance by a hop. A
        // constant sum is what lets overlapping frames add back to an even level.
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
            sum += window[static_cast<size_t> (i + k * hop)] * window[static_cast<size_t> (i + k * hop)];
        EXPECT_NEAR (sum, 1.5f, 1e-5f);
    }

    // The first frame runs on the hop-th sample, then one per hop.
    std::vector<float> silence (static_cast<size_t> (hop * 3), 0.0f), out (silence.size());
    // One sample short of a hop, so nothing may run yet; the single sample that follows completes
    // it. The buffers are reused from their start since their content is silence throughout.
    lane.process (silence.data(), out.data(), hop - 1);
    EXPECT_EQ (gains.frames, 0);
    lane.process (silence.data(), out.data(), 1);
    EXPECT_EQ (gains.frames, 1);
    lane.process (silence.data(), out.data(), 2 * hop);
    EXPECT_EQ (gains.frames, 3);

    // A silent frame sits at the -180 dB floor in every bin.
    for (float level : gains.lastLevels)
        EXPECT_NEAR (level, -180.0f, 1e-3f);
}

TEST_P (StftLaneSizes, ImpulseLeavesAtTheFrameLength)
{
    const auto fftSize = GetParam().fftSize;
    UnityGains gains;
    StftLane lane;
    lane.prepare (fftSize, 48000.0f, &gains);

    std::vector<float> input (static_cast<size_t> (fftSize * 3), 0.0f);
    input[0] = 1.0f;
    // Blocks of 100 do not divide the hop sizes, so frames complete in the middle of a block.
    const auto output = runInBlocks (lane, input, { 100 });

    // Compares magnitudes, so a stray negative spike larger than the impulse would be found too.
    const auto peak = std::max_element (output.begin(), output.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - output.begin(), fftSize);
    EXPECT_NEAR (*peak, 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P (AllSizes, StftLaneSizes,
                          ::testing::Values (LaneCase { 2048, 512, 1025 }, LaneCase { 4096, 1024, 2049 },
                                             LaneCase { 8192, 2048, 4097 }));

TEST (StftLane, EmptyOrNullCallsChangeNothing)
{
    UnityGains gains;
    StftLane lane;
    lane.prepare (2048, 48000.0f, &gains);

    // Neither value is silence: input that slipped through or output that was cleared would both
    // differ from 9.
    std::vector<float> in (600, 0.25f), out (600, 9.0f);
    lane.process (in.data(), out.data(), 0);
    lane.process (nullptr, out.data(), 100);
    lane.process (in.data(), nullptr, 100);
    lane.process (in.data(), out.data(), -5);
    EXPECT_EQ (out, std::vector<float> (600, 9.0f));

    // The state is untouched too: the first frame still needs a full hop.
    lane.process (in.data(), out.data(), 511);
    EXPECT_EQ (gains.frames, 0);
}

TEST (StftLane, InPlaceProcessingMatchesSeparateBuffers)
{
    const auto input = test::noiseSamples (9000, 3);
    UnityGains gainsA, gainsB;
    // Two lanes, because each holds its own history; both get blocks of 300, which makes exact
    // equality a fair demand.
    StftLane a, b;
    a.prepare (2048, 48000.0f, &gainsA);
    b.prepare (2048, 48000.0f, &gainsB);

    const auto separate = runInBlocks (a, input, { 300 });
    auto inPlace = input;
    for (size_t pos = 0; pos < inPlace.size(); pos += 300)
    {
        const auto n = static_cast<int> (std::min<size_t> (300, inPlace.size() - pos));
        // Input and output are the same memory, so the lane must take in each sample before it
        // writes over it.
        b.process (inPlace.data() + pos, inPlace.data() + pos, n);
    }
    EXPECT_EQ (separate, inPlace);
}

TEST (StftLane, PrepareMidStreamRestartsWithSilence)
{
    UnityGains gains;
    StftLane lane;
    lane.prepare (2048, 48000.0f, &gains);
    const auto input = test::noiseSamples (20000, 11);
    // The output is dropped; this run only fills the lane with audio that must not survive the
    // next prepare.
    runInBlocks (lane, input, { 512 });

    lane.prepare (4096, 48000.0f, &gains);
    const auto output = runInBlocks (lane, input, { 512 });
    EXPECT_LT (nullDepthDb (input, output, 4096), -110.0);
    // Audio left from the first run would leak into these 4096 samples. The limit of 1e-6 is a
    // little tighter than what -110 dB allows.
    EXPECT_TRUE (std::all_of (output.begin(), output.begin() + 4096, [] (float v) { return std::abs (v) < 1e-6f; }));
}

} // namespace
} // namespace vel

/*
 * Runs the renderer through RendererRun with different pre-rolls and block sizes and compares the
 * audio and meter files it writes. Input goes into a scratch folder, the renders are read back
 * from there, and a processor driven directly in the test is the reference for a pre-roll of zero.
 * Audio is compared bit for bit where the result must be the same, and by level in decibels where
 * two renders may differ in detail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/PluginProcessor.h"
#include "core/ProcessorRun.h"
#include "render/DemoSignal.h"
#include "support/RendererRun.h"

namespace vel::test
{
namespace
{
constexpr int fftLatency = 4096; // the default FFT size

/** What the renderer did before it had a pre-roll: a freshly prepared
    processor fed the material and then the latency's worth of zeros, block by
    block, with the first latency's worth of output dropped. */
juce::AudioBuffer<float> freshProcessorRender (const juce::AudioBuffer<float>& input, int blockSize)
{
    // The trailing zeros push out what the latency holds back: 30000 input samples become 34096,
    // and output samples 4096 to 34095 are kept. Without the extra length the aligned copy would
    // run out of output.
    juce::AudioBuffer<float> padded (input.getNumChannels(), input.getNumSamples() + fftLatency);
    padded.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        padded.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

    // A new processor for each call keeps the state left by one block size out of the next
    // comparison.
    PluginProcessor processor;
    const auto raw = runThrough (processor, padded, blockSize);

    juce::AudioBuffer<float> aligned (input.getNumChannels(), input.getNumSamples());
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        aligned.copyFrom (ch, 0, raw, ch, fftLatency, input.getNumSamples());
    return aligned;
}

// Compares stored bytes rather than values, so 0.0 and -0.0 count as different and there is no
// tolerance. The shapes have to match first because memcmp reads a's sample count from both
// buffers.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;
    return true;
}

/** The meter file's values, one per block. */
std::vector<double> meterValues (const juce::File& csv)
{
    juce::StringArray lines;
    lines.addLines (csv.loadFileAsString());
    // A final newline leaves an empty last entry, which would otherwise become a 0.0 reading that
    // belongs to no block.
    lines.removeEmptyStrings();
    std::vector<double> values;
    // The value is the number after the first comma, so "3,12.5" gives 12.5; a line without a
    // comma gives 0.0.
    for (const auto& line : lines)
        values.push_back (line.fromFirstOccurrenceOf (",", false, false).getDoubleValue());
    return values;
}

double meanOf (const std::vector<double>& values, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += values[i];
    return sum / static_cast<double> (std::max<size_t> (to - from, 1));
}

class RendererPreroll : public ::testing::Test
{
protected:
    void SetUp() override { writeWav (scratch.file ("in.wav"), harmonicRichSignal (30000), runSampleRate); }

    ScratchFolder scratch;
};

TEST_F (RendererPreroll, ZeroIsBitIdenticalToAFreshlyPreparedProcessor)
{
    // Read back from the file so that both sides start from the samples as they are stored there.
    const auto input = readAudio (scratch.file ("in.wav"));
    // 4096 is a multiple of 512 but not of 700, so with the second size the latency ends in the
    // middle of a block.
    for (const int blockSize : { 512, 700 })
    {
        SCOPED_TRACE (blockSize);
        const auto run = RendererRun::run ({ scratch.path ("in.wav"), scratch.path ("out.wav"), "--quiet", "--preroll",
                                             "0", "--block", std::to_string (blockSize) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_TRUE (bitIdentical (readAudio (scratch.file ("out.wav")), freshProcessorRender (input, blockSize)));
    }
}

TEST_F (RendererPreroll, DefaultPrerollChangesTheStartAndNotTheRest)
{
    const int length = 3 * static_cast<int> (runSampleRate);
    writeWav (scratch.file ("long.wav"), harmonicRichSignal (length), runSampleRate);
    ASSERT_EQ (RendererRun::run ({ scratch.path ("long.wav"), scratch.path ("fresh.wav"), "--quiet", "--preroll", "0" }).exitCode, 0);
    ASSERT_EQ (RendererRun::run ({ scratch.path ("long.wav"), scratch.path ("settled.wav"), "--quiet" }).exitCode, 0);
    const auto fresh = readAudio (scratch.file ("fresh.wav"));
    const auto settled = readAudio (scratch.file ("settled.wav"));
    ASSERT_EQ (settled.getNumSamples(), length);
    ASSERT_EQ (fresh.getNumSamples(), length);

    // A fresh processor starts with every gain at 0: its first frames are far quieter.
    const int firstFrames = 2048;
    // The ratio is settled over fresh, so a positive figure means the settled render is the louder
    // one. Only channel 0 is measured.
    EXPECT_GT (toDb (rms (settled.getReadPointer (0), firstFrames) / rms (fresh.getReadPointer (0), firstFrames)), 6.0);
    // In the last second both have settled on the same material (only the frame grid's phase differs).
    const int lastSecond = length - static_cast<int> (runSampleRate);
    const double lateRatio = rms (settled.getReadPointer (0, lastSecond), length - lastSecond)
                             / rms (fresh.getReadPointer (0, lastSecond), length - lastSecond);
    EXPECT_NEAR (toDb (lateRatio), 0.0, 0.5);
}

TEST_F (RendererPreroll, OutputIsTheSameForEveryBlockSize)
{
    // The pre-roll is a fixed number of samples, not a number of blocks.
    for (const char* blockSize : { "64", "512", "3000", "65536" })
    {
        // 65536 exceeds the whole 30000-sample input, and 3000 does not divide the 4096-sample
        // latency. Each size writes its own output file, so all four are still there to compare
        // after the loop.
        SCOPED_TRACE (blockSize);
        const auto run = RendererRun::run ({ scratch.path ("in.wav"), scratch.path (juce::String ("out") + blockSize + ".wav"),
                                             "--quiet", "--preroll", "1.5", "--block", blockSize });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
    }
    const auto reference = readAudio (scratch.file ("out512.wav"));
    for (const char* blockSize : { "64", "3000", "65536" })
        EXPECT_TRUE (bitIdentical (readAudio (scratch.file (juce::String ("out") + blockSize + ".wav")), reference)) << blockSize;
}

TEST (RendererPrerollMeter, FirstBlocksReadTheSettledValueInsteadOfTheFreshStart)
{
    ScratchFolder scratch;
    const auto render = [&] (const char* preroll) {
        const auto csv = scratch.file (juce::String ("meter-") + preroll + ".csv");
        const auto run = RendererRun::run ({ "--demo", scratch.path ("demo.wav"), "--quiet", "--preroll", preroll,
                                             "--meter", csv.getFullPathName().toStdString() });
        // EXPECT rather than ASSERT, because ASSERT leaves the function with a plain return and
        // this lambda has to return a vector.
        EXPECT_EQ (run.exitCode, 0) << run.standardError;
        return meterValues (csv);
    };
    const auto fresh = render ("0");
    const auto settled = render ("2");
    ASSERT_EQ (fresh.size(), settled.size());

    // 512-sample blocks: the second half second against the third to sixth seconds.
    const size_t blocksPerSecond = static_cast<size_t> (DemoSignal::sampleRate) / 512;
    const double steady = meanOf (settled, 2 * blocksPerSecond, 6 * blocksPerSecond);
    // 4096 / 4 / 512 is 2, so the maximum below is taken over blocks 2 to 7 and leaves out blocks
    // 0 and 1.
    const auto firstFrameBlock = static_cast<size_t> (fftLatency / 4 / 512); // the first hop completes here
    const double freshStart = *std::max_element (fresh.begin() + static_cast<long> (firstFrameBlock), fresh.begin() + 8);
    // Covers the first quarter of a second; at 93 blocks per second that is blocks 0 to 22.
    const double settledStart = meanOf (settled, 0, blocksPerSecond / 4);
    RecordProperty ("steadyDb", juce::String (steady, 2).toStdString());
    RecordProperty ("freshStartDb", juce::String (freshStart, 2).toStdString());
    RecordProperty ("settledStartDb", juce::String (settledStart, 2).toStdString());

    EXPECT_GT (freshStart, steady + 15.0) << "a fresh processor starts from gain 0";
    EXPECT_NEAR (settledStart, steady, 3.0);
    EXPECT_GT (settled.front(), 0.0) << "the pre-roll published frames before the material's first block";
}

} // namespace
} // namespace vel::test

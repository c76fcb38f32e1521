#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effect/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "core/ProcessorRun.h"
#include "support/NoiseBuffer.h"

namespace vel
{
namespace
{
constexpr double sampleRate = 48000.0;

using test::noise;

/** Processes a copy of input in blocks of the given size. */
juce::AudioBuffer<float> render (PluginProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor.processBlock (block, midi);
    }
    return output;
}

/** Largest |output[i] - expected(input[i - delay])| over samples from `from` on. */
template <typename Expected>
float worstError (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int channel, int delay,
                  int from, Expected expected)
{
    float worst = 0.0f;
    for (int i = from; i < output.getNumSamples(); ++i)
    {
        const float dry = i >= delay ? input.getSample (channel, i - delay) : 0.0f;
        worst = std::max (worst, std::abs (output.getSample (channel, i) - expected (dry)));
    }
    return worst;
}

const auto identity = [] (float dry) { return dry; };

class ProcessorTest : public ::testing::Test
{
protected:
    void prepare (int blockSize = 512)
    {
        processor.prepareToPlay (sampleRate, blockSize);
    }

    PluginProcessor processor;
};

TEST_F (ProcessorTest, AcceptsMonoAndStereoOnEitherSideOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },          { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), true },        { Set::stereo(), Set::stereo(), true },
        { Set::create5point1(), Set::stereo(), false }, { Set::stereo(), Set::quadraphonic(), false },
        { Set::disabled(), Set::stereo(), false },   { Set::discreteChannels (2), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (ProcessorTest, FixedProperties)
{
    EXPECT_EQ (processor.getName(), "Veltranefx");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

/** Processes input in blocks; blocks [bypassFrom, bypassTo) of samples go
    through the host's bypass instead of processBlock. */
juce::AudioBuffer<float> renderWithHostBypass (PluginProcessor& processor, const juce::AudioBuffer<float>& input,
                                               int blockSize, int bypassFrom, int bypassTo)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        if (start >= bypassFrom && start < bypassTo)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }
    return output;
}

TEST_F (ProcessorTest, HostBypassGivesTheInputDelayedByTheReportedLatencyUntouched)
{
    // The host's bypass reaches the effect's, and the latency the host is told
    // is the delay it gives, at every FFT size.
    for (const float fftChoice : { 0.0f, 1.0f, 2.0f })
    {
        PluginProcessor p;
        test::setParameter (p, ParamIds::fftSize, fftChoice);
        test::setParameter (p, ParamIds::outputGain, 12.0f);
        p.prepareToPlay (sampleRate, 512);

        const auto input = noise (2, 20000, 11, 1.5f);
        const auto output = renderWithHostBypass (p, input, 512, 0, input.getNumSamples());
        const int latency = p.getLatencySamples();
        EXPECT_EQ (latency, 2048 << static_cast<int> (fftChoice));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (worstError (input, output, ch, latency, 0, identity), 0.0f) << "fft choice " << fftChoice;
    }
}

TEST_F (ProcessorTest, LeavingHostBypassResumesAsIfTheLanesHadNeverStopped)
{
    // The lanes and the dry delay run on while bypassed, so after the switch
    // the output is exactly that of a run that was never bypassed: no stale
    // overlap-add tail, no jump in the dry path.
    const auto input = test::harmonicRichSignal (48000);
    const int blockSize = 480;
    const int bypassTo = 40 * blockSize;

    PluginProcessor reference;
    reference.prepareToPlay (sampleRate, blockSize);
    const auto expected = renderWithHostBypass (reference, input, blockSize, 0, 0);

    prepare (blockSize);
    const auto output = renderWithHostBypass (processor, input, blockSize, 0, bypassTo);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = bypassTo; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

/** Renders input through a processor set to the given layout; output-only
    channels of each block start as fill, as a host may leave them. */
juce::AudioBuffer<float> renderWithLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out,
                                           const juce::AudioBuffer<float>& input, float fill)
{
    PluginProcessor p;
    test::setParameter (p, ParamIds::mode, 1.0f);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    EXPECT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (sampleRate, 512);

    const int numChannels = std::max (in.size(), out.size());
    juce::AudioBuffer<float> output (numChannels, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += 512)
    {
        const int n = std::min (512, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), numChannels, start, n);
        for (int ch = 0; ch < numChannels; ++ch)
            if (ch < input.getNumChannels())
                block.copyFrom (ch, 0, input, ch, start, n);
            else
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), fill, n);
        p.processBlock (block, midi);
    }
    return output;
}

TEST_F (ProcessorTest, MonoInStereoOutProcessesTheMonoInputOnBothSidesAndIgnoresTheSecondChannel)
{
    // A mono track into a stereo bus: the buffer's second channel is output
    // only, and whatever the host left there must not be heard.
    const auto mono = noise (1, 30000, 8);
    juce::AudioBuffer<float> duplicated (2, mono.getNumSamples());
    duplicated.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    duplicated.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
    const auto expected = renderWithLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), duplicated, 0.0f);

    for (const float junk : { 0.9f, 1.0e30f, std::numeric_limits<float>::quiet_NaN() })
    {
        const auto output = renderWithLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), mono, junk);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << "junk " << junk << " channel " << ch << " sample " << i;
    }
}

TEST_F (ProcessorTest, StereoInMonoOutGivesTheLeftSideOfTheStereoResult)
{
    // Both inputs are processed as stereo; the host takes the first channel.
    const auto input = noise (2, 20000, 13);
    const auto expected = renderWithLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), input, 0.0f);
    const auto output = renderWithLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), input, 0.0f);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), expected.getSample (0, i)) << "sample " << i;
}

TEST_F (ProcessorTest, BlocksPassUntouchedWhenUnpreparedOrReleased)
{
    const auto input = noise (2, 1024, 9);
    EXPECT_EQ (worstError (input, render (processor, input, 512), 0, 0, 0, identity), 0.0f);

    prepare();
    processor.releaseResources();
    EXPECT_EQ (worstError (input, render (processor, input, 512), 1, 0, 0, identity), 0.0f);

    // Prepared again, it processes again.
    prepare();
    EXPECT_GT (worstError (input, render (processor, input, 512), 0, 0, 0, identity), 0.0f);
}

TEST_F (ProcessorTest, FftSizeChangeMidStreamChangesTheReportedLatency)
{
    prepare();
    render (processor, noise (2, 4096, 10), 512);
    EXPECT_EQ (processor.getLatencySamples(), 4096);

    // The host is told at the first block after the change.
    test::setParameter (processor, ParamIds::fftSize, 0.0f);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.getLatencySamples(), 2048);
    EXPECT_EQ (processor.getEngine().fftSize, 2048);
}

} // namespace
} // namespace vel

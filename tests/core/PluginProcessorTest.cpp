#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "effect/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "core/ProcessorRun.h"

namespace vel
{
namespace
{
constexpr double sampleRate = 48000.0;

/** Settings under which every bin gain settles at exactly 1: nothing is
    attenuated and the gains open within a few frames. */
void makeTransparent (PluginProcessor& processor)
{
    test::setParameter (processor, ParamIds::amount, 0.0f);
    test::setParameter (processor, ParamIds::deHarsh, 0.0f);
    test::setParameter (processor, ParamIds::brightTrim, 0.0f);
    test::setParameter (processor, ParamIds::release, 10.0f);
}

juce::AudioBuffer<float> noise (int channels, int length, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, dist (rng));
    return buffer;
}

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

TEST_F (ProcessorTest, TransparentSettingsGiveTheInputDelayedByTheFftSizeInBothModes)
{
    for (const float mode : { 0.0f, 1.0f })
    {
        PluginProcessor p;
        makeTransparent (p);
        test::setParameter (p, ParamIds::mode, mode);
        p.prepareToPlay (sampleRate, 480);
        EXPECT_EQ (p.getLatencySamples(), 4096);

        const auto input = noise (2, 48000 * 2, 3);
        const auto output = render (p, input, 480);
        const int settled = 48000; // the bin gains open from 0 over the first frames
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (worstError (input, output, ch, 4096, settled, identity), 1e-5f) << "mode " << mode << " channel " << ch;
    }
}

TEST_F (ProcessorTest, BypassGivesDelayedInputTimesGainSoftClipped)
{
    test::setParameter (processor, ParamIds::bypass, 1.0f);
    test::setParameter (processor, ParamIds::outputGain, 12.0f);
    prepare();

    const auto input = noise (2, 20000, 4, 0.9f);
    const auto output = render (processor, input, 512);
    const float factor = std::pow (10.0f, 12.0f * 0.05f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (worstError (input, output, ch, 4096, 0, [&] (float dry) { return EffectProcessor::softClip (dry * factor); }), 0.0f);

    // The engine kept running underneath: the display feed has data.
    SpectrumSnapshot snapshot;
    EXPECT_TRUE (processor.getEngine().tryReadSnapshot (snapshot));
    EXPECT_GT (snapshot.numPoints, 0);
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
    // Loud input and every setting that would change the signal: none of it
    // may act while the host bypasses the plug-in.
    for (const float fftChoice : { 0.0f, 1.0f, 2.0f })
    {
        PluginProcessor p;
        test::setParameter (p, ParamIds::fftSize, fftChoice);
        test::setParameter (p, ParamIds::outputGain, 12.0f);
        test::setParameter (p, ParamIds::mode, 1.0f);
        test::setParameter (p, ParamIds::bypass, 1.0f);
        p.prepareToPlay (sampleRate, 512);

        const auto input = noise (2, 30000, 11, 1.5f);
        const auto output = renderWithHostBypass (p, input, 512, 0, input.getNumSamples());
        const int latency = p.getLatencySamples();
        EXPECT_EQ (latency, 2048 << static_cast<int> (fftChoice));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (worstError (input, output, ch, latency, 0, identity), 0.0f) << "fft choice " << fftChoice;

        SpectrumSnapshot snapshot; // the lanes ran underneath, so the display keeps moving
        EXPECT_TRUE (p.getEngine().tryReadSnapshot (snapshot));
        EXPECT_GT (snapshot.numPoints, 0);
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

TEST_F (ProcessorTest, SoloRemovedIsSilentWhenNothingIsRemovedAndIgnoresDryWet)
{
    makeTransparent (processor);
    test::setParameter (processor, ParamIds::soloRemoved, 1.0f);
    test::setParameter (processor, ParamIds::mix, 30.0f);
    prepare();

    const auto input = noise (2, 48000 * 2, 5);
    const auto output = render (processor, input, 512);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (worstError (input, output, ch, 4096, 48000, [] (float) { return 0.0f; }), 1e-5f);
}

TEST_F (ProcessorTest, DryWetZeroPlaysOnlyTheDelayedDrySignal)
{
    test::setParameter (processor, ParamIds::mix, 0.0f);
    prepare();
    const auto input = noise (2, 15000, 6);
    const auto output = render (processor, input, 256);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (worstError (input, output, ch, 4096, 0, identity), 0.0f);
}

TEST (SoftClip, IsContinuousWithSlopeOneAtTheKneesAndBoundedByThree)
{
    struct Case
    {
        float x, expected;
    };
    const Case cases[] = { { 0.5f, 0.5f }, { 1.0f, 1.0f }, { -1.0f, -1.0f }, { 2.0f, 1.0f + 1.0f / 1.5f },
                           { -2.0f, -1.0f - 1.0f / 1.5f }, { 3.0f, 2.0f }, { 1000.0f, 1.0f + 999.0f / 500.5f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (EffectProcessor::softClip (c.x), c.expected) << c.x;

    const float h = 1e-3f;
    EXPECT_NEAR ((EffectProcessor::softClip (1.0f + h) - EffectProcessor::softClip (1.0f)) / h, 1.0f, 2e-3f);
    EXPECT_LE (EffectProcessor::softClip (1e30f), 3.0f);
    EXPECT_GE (EffectProcessor::softClip (-1e30f), -3.0f);
}

TEST_F (ProcessorTest, FullScaleAtPlus24DbIsBentBelowThree)
{
    test::setParameter (processor, ParamIds::outputGain, 24.0f);
    prepare();
    auto input = noise (2, 12000, 7, 1.0f);
    const auto output = render (processor, input, 512);
    EXPECT_LE (output.getMagnitude (0, output.getNumSamples()), 3.0f);
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 1.0f);
}

TEST_F (ProcessorTest, MonoRunsTheSingleChannelThroughBothLanes)
{
    makeTransparent (processor);
    prepare();
    const auto input = noise (1, 48000 * 2, 8);
    const auto output = render (processor, input, 512);
    EXPECT_LT (worstError (input, output, 0, 4096, 48000, identity), 1e-5f);

    // Mid/Side of a mono signal has no side: still the delayed input.
    PluginProcessor midSide;
    makeTransparent (midSide);
    test::setParameter (midSide, ParamIds::mode, 1.0f);
    midSide.prepareToPlay (sampleRate, 512);
    EXPECT_LT (worstError (input, render (midSide, input, 512), 0, 4096, 48000, identity), 1e-5f);
}

TEST_F (ProcessorTest, BlocksPassUntouchedWhenUnpreparedReleasedOrEmpty)
{
    const auto input = noise (2, 1024, 9);
    EXPECT_EQ (worstError (input, render (processor, input, 512), 0, 0, 0, identity), 0.0f);

    prepare();
    processor.releaseResources();
    EXPECT_EQ (worstError (input, render (processor, input, 512), 1, 0, 0, identity), 0.0f);

    // An empty block in mid-stream changes nothing: the output equals that
    // of a processor that never saw it, sample for sample.
    PluginProcessor reference;
    reference.prepareToPlay (sampleRate, 512);
    const auto expected = render (reference, input, 512);

    auto half = [&input] (int start) {
        juce::AudioBuffer<float> part (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            part.copyFrom (ch, 0, input, ch, start, 512);
        return part;
    };
    prepare();
    const auto firstHalf = render (processor, half (0), 512);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    const auto secondHalf = render (processor, half (512), 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (firstHalf.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " sample " << i;
            ASSERT_EQ (secondHalf.getSample (ch, i), expected.getSample (ch, 512 + i)) << "channel " << ch << " sample " << 512 + i;
        }
}

TEST_F (ProcessorTest, FftSizeChangeMidStreamRepreparesAndChangesTheLatency)
{
    makeTransparent (processor);
    prepare();
    const auto input = noise (2, 48000 * 2, 10);
    render (processor, input, 512);
    EXPECT_EQ (processor.getLatencySamples(), 4096);

    test::setParameter (processor, ParamIds::fftSize, 0.0f);
    const auto output = render (processor, input, 512);
    EXPECT_EQ (processor.getLatencySamples(), 2048);
    EXPECT_EQ (processor.getEngine().fftSize, 2048);

    // Dry line and lanes both restart: silence for the new frame length, then the aligned signal.
    for (int i = 0; i < 2048; ++i)
        ASSERT_LT (std::abs (output.getSample (0, i)), 1e-6f) << i;
    EXPECT_LT (worstError (input, output, 0, 2048, 48000, identity), 1e-5f);
}

TEST_F (ProcessorTest, BlocksLargerThanAnnouncedAreProcessedInFull)
{
    makeTransparent (processor);
    prepare (64);
    const auto input = noise (2, 48000 * 2, 11);
    const auto output = render (processor, input, 8192);
    EXPECT_LT (worstError (input, output, 1, 4096, 48000, identity), 1e-5f);
}

TEST_F (ProcessorTest, RecoversFromNonFiniteInput)
{
    makeTransparent (processor);
    prepare();
    auto input = noise (2, 48000 * 3, 12);
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    for (int i = 0; i < 300; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, 48000 + i * 7, poison[i % 3]);

    // Finite but absurd samples would overflow a frame's transform into NaN.
    for (int i = 0; i < 50; ++i)
        input.setSample (i % 2, 60000 + i * 11, (i % 2 != 0 ? -1.0f : 1.0f) * std::numeric_limits<float>::max());

    const auto output = render (processor, input, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << "channel " << ch << " sample " << i;

    // Treated as silence: once the burst has passed through, the output is the delayed input again.
    auto cleaned = input;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < cleaned.getNumSamples(); ++i)
            if (! std::isfinite (cleaned.getSample (ch, i)) || std::abs (cleaned.getSample (ch, i)) > 1.0f)
                cleaned.setSample (ch, i, 0.0f);
    EXPECT_LT (worstError (cleaned, output, 0, 4096, 48000 * 2 + 4096, identity), 1e-5f);
}

} // namespace
} // namespace vel

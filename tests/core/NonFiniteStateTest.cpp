/*
 * Loads saved states whose numbers are NaN, infinite or far out of range and checks that none of
 * them reaches the parameters or the sound. The first test compares parameter values, the second
 * compares rendered audio with that of a new processor. Both take two routes, the live parameters
 * and a user preset selected afterwards, since a bad value could come in through either.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/ParameterIds.h"
#include "core/StateTestSupport.h"

namespace vel
{
namespace
{
using namespace vel::test;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 120; // over a second, many frames at every FFT size

struct ValueCase
{
    const char* stored;
    float expectedThreshold; // range -36..0, default -18
};

// Non-finite text gives the default and finite text clamps. 1e999 overflows a double to infinity
// and so becomes -18, while 1e300 is still a finite double and clamps to 0.
const ValueCase valueCases[] {
    { "nan", -18 }, { "NaN", -18 }, { "-nan", -18 }, { "inf", -18 }, { "-inf", -18 }, { "1e999", -18 },
    { "-1e999", -18 }, { "1e300", 0 }, { "-1e300", -36 }, { "5", 0 }, { "-99", -36 }, { "-7.3", -7.3f },
};

std::string stateWithThreshold (const char* stored)
{
    return "<FullState>" + paramsXml ({ { "thr", stored }, { "gain", stored } })
           + "<Presets>" + paramsXml ({ { "thr", stored }, { "gain", stored } }, " name=\"U\"") + "</Presets></FullState>";
}

TEST (NonFiniteState, StoredValuesBecomeDefaultsOrClampBothLiveAndInUserPresets)
{
    for (const auto& c : valueCases)
    {
        SCOPED_TRACE (c.stored);
        PluginProcessor processor;
        loadState (processor, wrap (stateWithThreshold (c.stored)));
        EXPECT_FLOAT_EQ (value (processor, ParamIds::threshold), c.expectedThreshold);

        // Moving to another program first means the second check reads what selecting the user
        // preset, program 6, puts there, not what loading the live state left.
        processor.setCurrentProgram (2);
        processor.setCurrentProgram (6);
        EXPECT_FLOAT_EQ (value (processor, ParamIds::threshold), c.expectedThreshold) << "selected user preset";
        // Only finiteness is checked, as the same text lands elsewhere in the gain's range: 5
        // clamps to 0 for the threshold but is a valid gain.
        EXPECT_TRUE (std::isfinite (value (processor, ParamIds::outputGain)));
    }
}

std::string allParameters (const char* stored)
{
    std::map<std::string, std::string> values;
    for (const auto& info : ParameterTable::rows())
        values[info.id] = stored;
    return paramsXml (values);
}

/** Renders the same noise through the processor; returns left and right. */
juce::AudioBuffer<float> render (PluginProcessor& processor)
{
    // The fixed seed gives every call the same samples, between -0.25 and 0.25, so outputs of
    // different processors can be compared sample by sample.
    juce::Random random (7);
    juce::AudioBuffer<float> all (2, blockSize * numBlocks);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < all.getNumSamples(); ++i)
            all.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        // Refers to the memory of the whole buffer, so processing in place leaves the result
        // there.
        juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
        processor.processBlock (block, midi);
    }
    return all;
}

double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double error = 0.0, reference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double d = static_cast<double> (a.getSample (ch, i)) - static_cast<double> (b.getSample (ch, i));
            error += d * d;
            reference += static_cast<double> (b.getSample (ch, i)) * static_cast<double> (b.getSample (ch, i));
        }
    // Error energy relative to that of b. The small terms keep the logarithm finite: equal buffers
    // with a reference energy of 1 give -300 dB instead of minus infinity.
    return 10.0 * std::log10 ((error + 1e-30) / (reference + 1e-30));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

/** A state whose every value is non-finite renders exactly like a new
    processor: every parameter took its default. The same holds for a user
    preset carrying such values once it is selected. */
TEST (NonFiniteState, StateOfNonFiniteValuesRendersLikeTheDefaults)
{
    PluginProcessor reference;
    const auto expected = render (reference);
    ASSERT_TRUE (allFinite (expected));
    // A silent reference would let a processor that outputs nothing pass the comparisons below.
    ASSERT_GT (expected.getRMSLevel (0, 0, expected.getNumSamples()), 0.01f);

    for (const char* stored : { "nan", "inf", "-1e999" })
    {
        SCOPED_TRACE (stored);
        PluginProcessor live;
        loadState (live, wrap ("<FullState>" + allParameters (stored) + "</FullState>"));
        const auto liveOutput = render (live);
        EXPECT_TRUE (allFinite (liveOutput));
        // -120 dB allows an error energy of 1e-12 of the reference, or one millionth in amplitude.
        EXPECT_LT (differenceDb (liveOutput, expected), -120.0);

        PluginProcessor fromPreset;
        loadState (fromPreset, wrap ("<FullState><Presets>" + allParameters (stored) + "</Presets></FullState>"));
        // Without this the processor would render its live parameters, which this state does not
        // carry, and the preset's values would go untested.
        fromPreset.setCurrentProgram (6);
        const auto presetOutput = render (fromPreset);
        EXPECT_TRUE (allFinite (presetOutput));
        EXPECT_LT (differenceDb (presetOutput, expected), -120.0);
    }
}

} // namespace
} // namespace vel

/*
 * Pins down the parameters as a host sees them and the path from a given value to the engine's
 * settings. Values are set through the framework's parameters and read back from the parameter
 * state, which shows the snapping and clamping on the way. The same results then serve as the
 * yardstick for the table's own constrain function. The last test follows the values into
 * EngineSettings, where percentages become fractions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"
#include "support/ProcessorParameters.h"

namespace vel
{
namespace
{
struct Expected
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

// The host-visible table, in index order.
const Expected expectedTable[] = {
    { "fft", "FFT Size", 0, 2, 1 },       { "thr", "Threshold", -36, 0, -18 }, { "amt", "Amount", 0, 100, 60 },
    { "maxred", "Max Reduction", 3, 30, 12 }, { "focus", "Focus", 0, 100, 50 }, { "atk", "Attack", 1, 200, 8 },
    { "rel", "Release", 10, 2000, 350 },  { "harsh", "De-Harsh", 0, 100, 40 }, { "odd", "Odd Bias", 0, 100, 60 },
    { "bt", "Bright Trim", 0, 12, 0 },    { "mode", "Mode", 0, 1, 0 },         { "iso", "Solo Removed", 0, 1, 0 },
    { "mix", "Dry/Wet", 0, 100, 100 },    { "gain", "Output", -24, 24, 0 },    { "byp", "Bypass", 0, 1, 0 },
};

// Returns what the parameter state holds afterwards, which can differ from the value given:
// -12.345 for the threshold comes back as -12.3.
float setThroughParameter (PluginProcessor& processor, const char* id, float value)
{
    test::setParameter (processor, id, value);
    return processor.getParameterState().getRawParameterValue (id)->load();
}

TEST (Parameters, HostSeesFifteenInOrderWithDefaultsRangesAndVersionHint)
{
    PluginProcessor processor;
    const auto& hostParameters = processor.getParameters();
    // Has to stop the test on a wrong count, because the loop below indexes both tables up to 14.
    ASSERT_EQ (hostParameters.size(), 15);

    for (int i = 0; i < 15; ++i)
    {
        const auto& expected = expectedTable[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, expected.minimum) << expected.id;
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, expected.maximum) << expected.id;
        EXPECT_FLOAT_EQ (processor.getParameterState().getRawParameterValue (expected.id)->load(), expected.defaultValue);
    }

    // The FFT parameter holds a choice, not a size: its default of 1 stands for 4096.
    EXPECT_EQ (processor.fftSizeFromParameter(), 4096);
    // The parameter "byp" exists, yet the processor does not present it to the host as the bypass
    // parameter.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (Parameters, ValuesSnapToTheirStepAndClampToTheirRange)
{
    PluginProcessor processor;
    struct Case
    {
        const char* id;
        float given, expected;
    };
    // Steps differ between parameters: 7.77 goes to the nearest tenth, 7.8, while 7.3 for "maxred"
    // goes to 7.5. Values outside the range end on its nearer limit, as 30 does on 24.
    const Case cases[] = {
        { "thr", -12.345f, -12.3f }, { "atk", 7.77f, 7.8f },    { "bt", -3.0f, 0.0f },    { "bt", 3.14f, 3.1f },
        { "gain", 30.0f, 24.0f },    { "gain", -1.06f, -1.1f }, { "maxred", 7.3f, 7.5f }, { "amt", 55.4f, 55.0f },
        { "rel", 99.6f, 100.0f },    { "focus", -5.0f, 0.0f },  { "fft", 2.0f, 2.0f },    { "mode", 1.0f, 1.0f },
        { "byp", 1.0f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (setThroughParameter (processor, c.id, c.given), c.expected, 1e-4f) << c.id << " given " << c.given;
}

TEST (Parameters, TheTablesConstrainAgreesWithTheFrameworksParameters)
{
    // Formats without the framework (LV2 ports, say) constrain values with the
    // table; they must land where the framework's parameters would.
    PluginProcessor processor;
    for (int index = 0; index < ParameterTable::numParameters; ++index)
    {
        const auto& row = ParameterTable::rows()[static_cast<size_t> (index)];
        // Fractions of the range; the first and last lie outside it to force clamping. For the
        // threshold, -0.3 gives -36 + 36 x -0.3 = -46.8, which has to come back as -36.
        for (const float t : { -0.3f, 0.0f, 0.137f, 0.5003f, 0.771f, 1.0f, 1.4f })
        {
            const float given = row.minimum + (row.maximum - row.minimum) * t;
            const float expected = setThroughParameter (processor, row.id, given);
            // The tolerance grows with the value, as float rounding does: 0.001 up to a magnitude
            // of 1, but 2 at a release of 2000.
            EXPECT_NEAR (ParameterTable::constrain (index, given), expected, 1e-3f * std::max (1.0f, std::abs (expected)))
                << row.id << " given " << given;
        }
    }
}

TEST (Parameters, EngineSettingsConvertPercentagesToFractions)
{
    PluginProcessor processor;
    // The size comes from the argument, not from the parameter, which still stands for 4096 here.
    const auto defaults = processor.readEngineSettings (2048);
    // Comparing with a default-constructed object ties the parameter defaults to the engine's own:
    // an "amt" of 60 has to match its amount. Changing one side alone fails here.
    const EngineSettings expected;
    EXPECT_EQ (defaults.fftSize, 2048);
    EXPECT_FLOAT_EQ (defaults.thresholdDb, expected.thresholdDb);
    EXPECT_FLOAT_EQ (defaults.amount, expected.amount);
    EXPECT_FLOAT_EQ (defaults.maxReductionDb, expected.maxReductionDb);
    EXPECT_FLOAT_EQ (defaults.focus, expected.focus);
    EXPECT_FLOAT_EQ (defaults.attackMs, expected.attackMs);
    EXPECT_FLOAT_EQ (defaults.releaseMs, expected.releaseMs);
    EXPECT_FLOAT_EQ (defaults.deHarsh, expected.deHarsh);
    EXPECT_FLOAT_EQ (defaults.oddBias, expected.oddBias);
    EXPECT_FLOAT_EQ (defaults.brightTrimDb, expected.brightTrimDb);

    setThroughParameter (processor, "odd", 25.0f);
    setThroughParameter (processor, "fft", 2.0f);
    // 25 percent becomes 0.25, and the choice 2 set above reads as 8192 below.
    EXPECT_FLOAT_EQ (processor.readEngineSettings (8192).oddBias, 0.25f);
    EXPECT_EQ (processor.fftSizeFromParameter(), 8192);
}

} // namespace
} // namespace vel

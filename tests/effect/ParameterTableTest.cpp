/*
 * Checks the parameter table against the engine's constants and follows a value on its way to the
 * engine. constrain fits a raw value to its row, ParameterValues holds one float per row, and
 * engineSettings turns these into the engine's units. The factory presets refer to the same row
 * indices, so they are checked here as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "effect/FactoryPresetTable.h"
#include "effect/ParameterIds.h"
#include "effect/ParameterValues.h"

namespace vel
{
namespace
{
using P = ParameterTable;

TEST (ParameterTable, FftLabelsNameTheOfferedSizesAndChoicesCoverTheirRange)
{
    // The labels are separate text, so nothing but this comparison ties them to the sizes the
    // engine offers. Adding a size means changing both.
    const auto& fft = P::rows()[P::fftSize];
    ASSERT_EQ (fft.numChoices, static_cast<int> (EngineSettings::offeredFftSizes.size()));
    for (int i = 0; i < fft.numChoices; ++i)
    {
        const auto index = static_cast<size_t> (i);
        EXPECT_EQ (std::string (fft.choiceLabels[index]), std::to_string (EngineSettings::offeredFftSizes[index]));
        EXPECT_EQ (P::fftSizeForChoice (static_cast<float> (i)), EngineSettings::offeredFftSizes[index]);
    }

    // A choice is stored as a float index from 0, so three sizes need a maximum of 2. A larger
    // maximum would let a value point past the labels.
    for (const auto& row : P::rows())
        if (row.kind == ParameterInfo::Kind::choice)
        {
            EXPECT_EQ (row.minimum, 0.0f) << row.id;
            EXPECT_EQ (row.maximum, static_cast<float> (row.numChoices - 1)) << row.id;
        }
    // The order matters: a stored mode of 1 means Mid/Side.
    EXPECT_STREQ (P::rows()[P::mode].choiceLabels[0], "L/R");
    EXPECT_STREQ (P::rows()[P::mode].choiceLabels[1], "Mid/Side");
}

TEST (ParameterTable, IndexOfFindsEveryIdAtItsRow)
{
    // Listed in row order, as position i must be found at row i. The loop runs to
    // P::numParameters, so a new parameter needs its id here at the matching place.
    const char* ids[] = { ParamIds::fftSize, ParamIds::threshold, ParamIds::amount, ParamIds::maxReduction,
                          ParamIds::focus, ParamIds::attack, ParamIds::release, ParamIds::deHarsh,
                          ParamIds::oddBias, ParamIds::brightTrim, ParamIds::mode, ParamIds::soloRemoved,
                          ParamIds::mix, ParamIds::outputGain, ParamIds::bypass };
    for (int i = 0; i < P::numParameters; ++i)
        EXPECT_EQ (P::indexOf (ids[i]), i) << ids[i];
    EXPECT_EQ (P::indexOf ("nope"), -1);
    EXPECT_EQ (P::indexOf (""), -1);
}

TEST (ParameterTable, FftChoiceIsTruncatedAndClamped)
{
    // Fractions are cut off, so 1.99 is still choice 1. 1e30 does not fit an int and has to be
    // limited before the conversion, and NaN must end at the first size rather than at an
    // arbitrary index.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, int> cases[] = { { -5.0f, 2048 }, { 0.9f, 2048 }, { 1.0f, 4096 }, { 1.99f, 4096 },
                                            { 2.0f, 8192 }, { 1e30f, 8192 }, { nan, 2048 } };
    for (const auto& [choice, size] : cases)
        EXPECT_EQ (P::fftSizeForChoice (choice), size) << choice;
}

TEST (ParameterTable, ConstrainSnapsToTheStepAndClampsToTheRange)
{
    struct Case
    {
        P::Index index;
        float given, expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Finite values are rounded to the row's step and kept in range: 7.3 becomes 7.5 at a step of
    // 0.5, and a switch turns on from 0.5. Choices round here, 1.6 to 2, whereas fftSizeForChoice
    // truncates. Infinity is replaced, not clamped: the threshold goes to -18 although -12.3 is
    // allowed.
    const Case cases[] = {
        { P::threshold, -12.345f, -12.3f }, { P::attack, 7.77f, 7.8f }, { P::brightTrim, -3.0f, 0.0f },
        { P::outputGain, 30.0f, 24.0f },    { P::maxReduction, 7.3f, 7.5f }, { P::amount, 55.4f, 55.0f },
        { P::release, 99.6f, 100.0f },      { P::fftSize, 1.6f, 2.0f },      { P::fftSize, 7.0f, 2.0f },
        { P::bypass, 0.5f, 1.0f },          { P::soloRemoved, 0.49f, 0.0f }, { P::threshold, inf, -18.0f },
        { P::mix, std::numeric_limits<float>::quiet_NaN(), 100.0f },
    };
    // Steps such as 0.1 have no exact float value, hence the tolerance.
    for (const auto& c : cases)
        EXPECT_NEAR (P::constrain (c.index, c.given), c.expected, 1e-4f) << P::rows()[static_cast<size_t> (c.index)].id << " given " << c.given;
}

TEST (ParameterValues, StartAtTheDefaultsAndConvertPercentagesToFractions)
{
    ParameterValues values;
    for (int i = 0; i < P::numParameters; ++i)
        EXPECT_EQ (values.values[static_cast<size_t> (i)], P::rows()[static_cast<size_t> (i)].defaultValue);

    // The defaults' settings are the engine's own defaults.
    const EngineSettings expected;
    // Defaults exist twice, in the table's units and in the engine's. Comparing them field by
    // field catches a change made on one side only.
    const auto settings = values.engineSettings();
    EXPECT_EQ (settings.fftSize, expected.fftSize);
    EXPECT_FLOAT_EQ (settings.thresholdDb, expected.thresholdDb);
    EXPECT_FLOAT_EQ (settings.amount, expected.amount);
    EXPECT_FLOAT_EQ (settings.maxReductionDb, expected.maxReductionDb);
    EXPECT_FLOAT_EQ (settings.focus, expected.focus);
    EXPECT_FLOAT_EQ (settings.attackMs, expected.attackMs);
    EXPECT_FLOAT_EQ (settings.releaseMs, expected.releaseMs);
    EXPECT_FLOAT_EQ (settings.deHarsh, expected.deHarsh);
    EXPECT_FLOAT_EQ (settings.oddBias, expected.oddBias);
    EXPECT_FLOAT_EQ (settings.brightTrimDb, expected.brightTrimDb);

    // Percentages become fractions, 25 to 0.25, and the FFT choice becomes a size, 2 to 8192. The
    // settings are requested again after the change, so they must reflect the current values. The
    // mix is read through wetFraction.
    values[P::oddBias] = 25.0f;
    values[P::fftSize] = 2.0f;
    values[P::mix] = 30.0f;
    EXPECT_FLOAT_EQ (values.engineSettings().oddBias, 0.25f);
    EXPECT_EQ (values.engineSettings().fftSize, 8192);
    EXPECT_FLOAT_EQ (values.wetFraction(), 0.3f);
}

TEST (FactoryPresetTable, SixNamedPresetsThatNeverTouchFftSizeSoloOrBypass)
{
    // The order is part of the check, because presets are looked up by index.
    const char* names[] = { "Default", "Vocal De-Harsh", "Drum Tight", "Bass Clean", "Mastering Gentle", "Resonance Hunter" };
    ASSERT_EQ (FactoryPresetTable::count, 6);
    EXPECT_EQ (FactoryPresetTable::preset (0).numSettings, 0);
    for (int i = 0; i < FactoryPresetTable::count; ++i)
    {
        const auto& preset = FactoryPresetTable::preset (i);
        EXPECT_STREQ (preset.name, names[i]);
        // Starts empty for each preset. insert reports false for a parameter already present,
        // whose final value would otherwise depend on the order of the entries.
        std::set<int> seen;
        for (int s = 0; s < preset.numSettings; ++s)
        {
            const auto parameter = preset.settings[static_cast<size_t> (s)].parameter;
            EXPECT_TRUE (seen.insert (parameter).second) << preset.name << " sets a parameter twice";
            // Switching presets must not alter the latency, leave the user hearing only the
            // removed part, or toggle the bypass.
            EXPECT_NE (parameter, P::fftSize) << preset.name;
            EXPECT_NE (parameter, P::soloRemoved) << preset.name;
            EXPECT_NE (parameter, P::bypass) << preset.name;
        }
    }
}

} // namespace
} // namespace vel

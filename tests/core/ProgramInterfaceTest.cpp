/*
 * Drives the program calls of the processor: counting, naming, selecting and renaming. A selection
 * is judged by comparing a snapshot of all parameter values before and after it. Programs 0 to 5
 * are factory presets, which write a fixed set of values over the current ones, and user presets
 * loaded from state follow from 6. Selecting a user preset instead makes its stored tree the live
 * one, so later edits belong to that preset.
 */
#include <gtest/gtest.h>

#include "effect/ParameterIds.h"
#include "core/StateTestSupport.h"

namespace vel
{
namespace
{
using namespace vel::test;
using Values = std::map<std::string, float>;

// The position in this list is the program number, so the order matters as much as the names.
const juce::StringArray factoryNames { "Default", "Vocal De-Harsh", "Drum Tight", "Bass Clean", "Mastering Gentle",
                                       "Resonance Hunter" };

/** Two starting points that differ in every parameter, so whatever a preset
    sets, at least one of them holds another value there: a value the preset
    leaves alone is told apart from one it sets to the value it already had. */
const Values startingPoints[] {
    { { "fft", 2 }, { "thr", -7 }, { "amt", 33 }, { "maxred", 21 }, { "focus", 11 }, { "atk", 44 }, { "rel", 999 },
      { "harsh", 13 }, { "odd", 87 }, { "bt", 6 }, { "mode", 1 }, { "iso", 1 }, { "mix", 42 }, { "gain", -5 }, { "byp", 1 } },
    { { "fft", 0 }, { "thr", -3 }, { "amt", 17 }, { "maxred", 27 }, { "focus", 93 }, { "atk", 120 }, { "rel", 1500 },
      { "harsh", 77 }, { "odd", 5 }, { "bt", 9 }, { "mode", 0 }, { "iso", 0 }, { "mix", 8 }, { "gain", 7 }, { "byp", 0 } },
};

void setAll (PluginProcessor& processor, const Values& values)
{
    for (const auto& [id, v] : values)
        setParameter (processor, id.c_str(), v);
}

// One factory program and the values it must write. Parameters missing from sets must keep
// whatever they had.
struct PresetCase
{
    int index;
    Values sets;
};

// No row lists fft, iso or byp, so these must survive every factory preset. Program 0 writes
// nothing at all.
const PresetCase presetCases[] {
    { 0, {} },
    { 1, { { "thr", -24 }, { "amt", 70 }, { "maxred", 18 }, { "focus", 60 }, { "harsh", 80 }, { "bt", 0 }, { "mix", 100 } } },
    { 2, { { "thr", -12 }, { "amt", 55 }, { "maxred", 10 }, { "focus", 40 }, { "atk", 2 }, { "rel", 80 }, { "odd", 30 }, { "mix", 85 } } },
    { 3, { { "thr", -18 }, { "amt", 60 }, { "maxred", 15 }, { "focus", 35 }, { "harsh", 40 }, { "odd", 50 }, { "mode", 1 }, { "mix", 100 } } },
    { 4, { { "thr", -30 }, { "amt", 40 }, { "maxred", 6 }, { "focus", 50 }, { "atk", 15 }, { "rel", 500 }, { "mix", 70 }, { "gain", 0.5f } } },
    { 5, { { "thr", -20 }, { "amt", 90 }, { "maxred", 24 }, { "focus", 80 }, { "harsh", 60 }, { "odd", 20 }, { "mix", 100 } } },
};

TEST (ProgramInterface, NewProcessorHasTheSixFactoryPrograms)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 6);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getFactoryPresetNames(), factoryNames);
    for (int i = 0; i < factoryNames.size(); ++i)
        EXPECT_EQ (processor.getProgramName (i), factoryNames[i]);
}

TEST (ProgramInterface, EachFactoryPresetSetsItsValuesAndLeavesTheRest)
{
    for (const auto& preset : presetCases)
    {
        for (const auto& startingPoint : startingPoints)
        {
            // The mode is 1 in one starting point and 0 in the other, which is enough to tell them
            // apart in a failure message.
            SCOPED_TRACE (factoryNames[preset.index] + " from mode " + juce::String (startingPoint.at ("mode")));
            PluginProcessor processor;
            setAll (processor, startingPoint);
            const auto before = allValues (processor);

            processor.setCurrentProgram (preset.index);

            // The expectation is the old snapshot with the preset's values laid over it. Preset 3
            // from the second starting point turns thr from -3 into -18 but leaves rel at 1500.
            // Comparing whole maps also catches a parameter that was changed by mistake.
            auto expected = before;
            for (const auto& [id, v] : preset.sets)
                expected[id] = v;
            EXPECT_EQ (allValues (processor), expected);
            EXPECT_EQ (processor.getCurrentProgram(), preset.index);
        }
    }
}

// Program 0 is not a reset: selecting it changes the program number, and the threshold stays at
// -12 instead of returning to its default of -18.
TEST (ProgramInterface, DefaultAfterDrumTightKeepsDrumTight)
{
    PluginProcessor processor;
    processor.setCurrentProgram (2);
    const auto drumTight = allValues (processor);

    processor.setCurrentProgram (0);

    EXPECT_EQ (allValues (processor), drumTight);
    EXPECT_FLOAT_EQ (value (processor, ParamIds::threshold), -12.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (ProgramInterface, IndicesOutsideTheProgramsApplyNothing)
{
    struct Case
    {
        int index;
        int expectedCurrent; // out-of-range user indices are ignored, negative ones stored
    };
    // Without user presets the last valid index is 5, so 6 is the first one past the end. The
    // lowest int is included because subtracting the six factory programs from it would overflow.
    for (const auto& c : { Case { 6, 2 }, Case { 7, 2 }, Case { 1000, 2 }, Case { -1, -1 }, Case { -3, -3 },
                           Case { std::numeric_limits<int>::min(), std::numeric_limits<int>::min() } })
    {
        SCOPED_TRACE (c.index);
        PluginProcessor processor;
        processor.setCurrentProgram (2);
        const auto before = allValues (processor);

        processor.setCurrentProgram (c.index);

        EXPECT_EQ (allValues (processor), before);
        EXPECT_EQ (processor.getCurrentProgram(), c.expectedCurrent);
        // The name is empty even for negative indices, although those have just become the current
        // program.
        EXPECT_EQ (processor.getProgramName (c.index), juce::String());
    }
}

/** A loaded tree may repeat a parameter's ID; the parameter state reads the
    last one, so a preset must set that one too. */
TEST (ProgramInterface, FactoryPresetAppliesOverARepeatedId)
{
    PluginProcessor processor;
    // If the preset wrote only to the first of the two entries, the threshold would still read -2
    // after the selection.
    loadState (processor, wrap ("<FullState><Params><PARAM id=\"thr\" value=\"-1\"/><PARAM id=\"thr\" value=\"-2\"/>"
                                "</Params></FullState>"));
    ASSERT_FLOAT_EQ (value (processor, ParamIds::threshold), -2.0f);

    processor.setCurrentProgram (2);

    EXPECT_FLOAT_EQ (value (processor, ParamIds::threshold), -12.0f);
}

// GoogleTest builds a new object for every test, so renames and knob moves in one test can't reach
// the next.
class UserPresets : public ::testing::Test
{
protected:
    void SetUp() override { loadState (processor, wrap (twoUserPresetsXml())); }

    PluginProcessor processor;
};

TEST_F (UserPresets, TwoUserPresetsMakeEightNamedPrograms)
{
    EXPECT_EQ (processor.getNumPrograms(), 8);
    EXPECT_EQ (processor.getCurrentProgram(), 7); // restored, not applied
    // The live threshold is -12 while program 7 stores -10, which tells restoring from applying.
    EXPECT_FLOAT_EQ (value (processor, ParamIds::threshold), -12.0f);
    EXPECT_EQ (processor.getProgramName (5), "Resonance Hunter");
    EXPECT_EQ (processor.getProgramName (6), "Warm Vocal");
    EXPECT_EQ (processor.getProgramName (7), "Tight Snare");
    EXPECT_EQ (processor.getProgramName (8), juce::String());
    EXPECT_EQ (processor.getUserPresetName (-1), juce::String());
}

// Factory names are fixed, and indices outside the list are ignored. Index 6 is valid, so its case
// is refused for the empty name alone.
TEST_F (UserPresets, ChangeProgramNameOnlyRenamesExistingUserPresets)
{
    struct Case
    {
        int index;
        const char* newName;
    };
    for (const auto& c : { Case { 0, "X" }, Case { 5, "X" }, Case { -1, "X" }, Case { 6, "" }, Case { 8, "X" }, Case { 99, "X" } })
    {
        processor.changeProgramName (c.index, c.newName);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (processor.getProgramName (i), factoryNames[i]);
        EXPECT_EQ (processor.getProgramName (6), "Warm Vocal");
        EXPECT_EQ (processor.getProgramName (7), "Tight Snare");
    }

    // A rename that must succeed, since the cases above would also pass if renaming never did
    // anything.
    processor.changeProgramName (7, "Snare II");
    EXPECT_EQ (processor.getProgramName (7), "Snare II");
    EXPECT_EQ (processor.getNumPrograms(), 8);
}

TEST_F (UserPresets, SelectedPresetIsTheLiveTreeAndKnobMovesAreSavedWithIt)
{
    processor.setCurrentProgram (7);
    EXPECT_FLOAT_EQ (value (processor, ParamIds::threshold), -10.0f);
    EXPECT_FLOAT_EQ (value (processor, ParamIds::mode), 1.0f);
    EXPECT_FLOAT_EQ (value (processor, ParamIds::fftSize), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 7);

    // Program 7 is selected, so this edit lands in its stored tree as well as in the live values.
    setParameter (processor, ParamIds::amount, 12);

    PluginProcessor reloaded;
    loadState (reloaded, saveState (processor));
    EXPECT_FLOAT_EQ (value (reloaded, ParamIds::amount), 12.0f);
    // The 12 read before this line may come from the saved live values; selecting the program
    // reads it from the preset list.
    reloaded.setCurrentProgram (7);
    EXPECT_FLOAT_EQ (value (reloaded, ParamIds::amount), 12.0f) << "the knob move is saved inside the preset";
    // Moving to 65 also shows that selection takes effect after a reload, so the 12 above was not
    // simply left over.
    reloaded.setCurrentProgram (6);
    EXPECT_FLOAT_EQ (value (reloaded, ParamIds::amount), 65.0f) << "the other preset is untouched";
    EXPECT_FLOAT_EQ (value (reloaded, ParamIds::maxReduction), 14.5f);
}

// An element that is not Params still counts as a program and has a name, but its values are never
// applied. Program 2 is selected first so that the threshold is -12 and a stray -30 would be
// noticed.
TEST (ProgramInterface, UserPresetOfAnotherTypeOnlyBecomesCurrent)
{
    PluginProcessor processor;
    loadState (processor, wrap ("<FullState><Presets><Other name=\"Odd\"><PARAM id=\"thr\" value=\"-30\"/></Other>"
                                "</Presets></FullState>"));
    processor.setCurrentProgram (2);
    const auto before = allValues (processor);

    processor.setCurrentProgram (6);

    EXPECT_EQ (allValues (processor), before);
    EXPECT_EQ (processor.getCurrentProgram(), 6);
    EXPECT_EQ (processor.getProgramName (6), "Odd");
}

} // namespace
} // namespace vel

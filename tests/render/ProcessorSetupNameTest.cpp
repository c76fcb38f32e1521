/*
 * Tests how a processor's setup is named: by its current program while the parameters still match
 * that program, and as "custom" once one differs. Each case builds a fresh processor, optionally
 * loads a state, selects a preset and applies settings, in that order, before asking for the name.
 * A second test checks that the mid/side query follows the mode parameter.
 */
#include <gtest/gtest.h>

#include "core/PluginProcessor.h"
#include "core/StateTestSupport.h"
#include "render/ProcessorSetup.h"

namespace vel::test
{
namespace
{
struct Setting
{
    const char* id;
    const char* value;
};

TEST (ProcessorSetupName, NamesTheProgramWhileTheParametersHoldItsValuesElseCustom)
{
    const juce::File userPresets (fixturePath ("two_user_presets.state"));
    struct Case
    {
        bool withState;
        const char* preset; // nullptr: the program the state (or a fresh processor) left
        std::vector<Setting> settings;
        const char* expected;
    };
    // What counts is the values, not whether something was set: Drum Tight has threshold -12, so
    // setting -13 gives "custom" while setting -12 keeps the name.
    const Case cases[] = {
        { false, nullptr, {}, "Default" },
        { false, "Drum Tight", {}, "Drum Tight" },
        { false, "Drum Tight", { { "thr", "-13" } }, "custom" },
        { false, "Drum Tight", { { "thr", "-12" } }, "Drum Tight" }, // set to the value the preset has
        { false, "Bass Clean", { { "mode", "0" } }, "custom" },
        { true, "Warm Vocal", {}, "Warm Vocal" },
        { true, "Tight Snare", { { "gain", "1.5" } }, "custom" },
        { true, "Resonance Hunter", {}, "Resonance Hunter" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        PluginProcessor processor;
        // The state comes first so that presets it brings can be selected by name.
        if (c.withState)
            ProcessorSetup::loadState (processor, userPresets);
        if (c.preset != nullptr)
            ProcessorSetup::selectPreset (processor, c.preset);
        // Settings come last, because selecting a preset afterwards would overwrite them: -13
        // would turn back into Drum Tight's -12.
        for (const auto& setting : c.settings)
            ProcessorSetup::setParameter (processor, setting.id, setting.value);

        // The name is asked for with the same state file that was loaded, or with an empty File
        // when there was none.
        EXPECT_EQ (ProcessorSetup::programNameOrCustom (processor, c.withState ? userPresets : juce::File()),
                   juce::String (c.expected));
    }
}

TEST (ProcessorSetupName, ModeIsReadFromTheParameter)
{
    PluginProcessor processor;
    // A fresh processor is not in mid/side mode, so the later true can only come from the
    // parameter.
    EXPECT_FALSE (ProcessorSetup::isMidSide (processor));
    ProcessorSetup::setParameter (processor, "mode", "1");
    EXPECT_TRUE (ProcessorSetup::isMidSide (processor));
}

} // namespace
} // namespace vel::test

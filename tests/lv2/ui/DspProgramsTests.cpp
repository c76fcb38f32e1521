/*
 * Tests DspPrograms, which shows a ProgramStore's programs to the window and applies a chosen one.
 * Choosing a program changes the store's current number and edits the model, whose changes the
 * bridge sends out as port writes that the fixture collects in a map. In the other direction, a
 * number restored in the store shows through DspPrograms without a port write. The tests therefore
 * check two results: the store's current program and what was written.
 */
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "lv2/ProgramStore.h"
#include "lv2/ui/DspPrograms.h"
#include "lv2/ui/HostPortBridge.h"

namespace vel
{
namespace
{
// Parameter ports start here and follow the parameter table's order, so a port is this number plus
// the table index.
constexpr uint32_t firstPort = 4;

uint32_t portOf (ParameterTable::Index index) { return firstPort + static_cast<uint32_t> (index); }

// The preset holds a complete set of values, the defaults with one changed. An empty name leaves
// the name attribute out altogether, which makes the preset unnamed.
XmlNode userPreset (const char* name, ParameterTable::Index parameter, float value)
{
    ParameterValues values;
    values[parameter] = value;
    auto preset = FullState::parameterTree (values);
    if (*name != '\0')
        preset.setAttribute (FullState::nameProperty, name);
    return preset;
}

/** A DSP instance's programs with three user presets (the second unnamed),
    seen from a window whose model writes to the host through the bridge. */
struct DspProgramsFixture : ::testing::Test
{
    // Member order matters: the bridge needs the model and programs needs the store and the model,
    // so those are built first and destroyed last. The bridge's callback writes into the map,
    // which is likewise declared ahead of it.
    PluginProcessor model;
    ProgramStore store;
    std::map<uint32_t, float> written;
    // The null second callback means this host takes no touch messages, so only writes are
    // recorded.
    HostPortBridge bridge { model, firstPort,
                            { [this] (uint32_t port, float value) { written[port] = value; }, nullptr } };
    DspPrograms programs { store, model };

    DspProgramsFixture()
    {
        FullState state;
        state.userPresets = XmlNode { FullState::presetsType, {}, {} };
        state.userPresets->children = { userPreset ("Warm", ParameterTable::threshold, -10.0f),
                                        userPreset ("", ParameterTable::focus, 20.0f),
                                        userPreset ("Bright", ParameterTable::brightTrim, 6.0f) };
        store.restore (state);
    }
};

TEST_F (DspProgramsFixture, ListsTheInstancesFactoryAndUserPresets)
{
    // Six factory presets and three user presets give numbers 0 to 8. The unnamed preset keeps its
    // number 7, so Bright stays at 8; 9 is past the end and also reads as an empty name.
    EXPECT_EQ (programs.numPrograms(), 9);
    EXPECT_EQ (programs.programName (1), "Vocal De-Harsh");
    EXPECT_EQ (programs.programName (6), "Warm");
    EXPECT_EQ (programs.programName (7), "");
    EXPECT_EQ (programs.programName (8), "Bright");
    EXPECT_EQ (programs.programName (9), "");

    // Only the number moves here. The host supplies port values itself, so writing the preset's
    // values would overwrite what it has restored.
    store.restoreProgramNumber (3); // a host's preset or a reopened session
    EXPECT_EQ (programs.currentProgram(), 3);
    EXPECT_TRUE (written.empty());
}

TEST_F (DspProgramsFixture, ChoosingAUserPresetWritesItsValuesAndMakesItCurrent)
{
    bridge.receivePortValue (portOf (ParameterTable::amount), 25.0f); // the host's value, not the preset's default
    // Program 8 is the third user preset, 6 + 2. Amount goes from 25 back to its default 60 and
    // bright trim to 6; the other values already match, so the exact map comparison allows no
    // further writes.
    programs.selectProgram (8);
    EXPECT_EQ (store.currentProgram(), 8);
    // A user preset holds every value: bright trim its own, the rest defaults.
    EXPECT_EQ (written, (std::map<uint32_t, float> { { portOf (ParameterTable::brightTrim), 6.0f },
                                                      { portOf (ParameterTable::amount), 60.0f } }));
}

TEST_F (DspProgramsFixture, AFactoryPresetKeepsTheValuesItDoesNotName)
{
    bridge.receivePortValue (portOf (ParameterTable::attack), 50.0f);
    programs.selectProgram (1);
    EXPECT_EQ (store.currentProgram(), 1);
    // A write of the unchanged value would fail too, since the count must be zero.
    EXPECT_EQ (written.count (portOf (ParameterTable::attack)), 0u);
    EXPECT_FLOAT_EQ (written.at (portOf (ParameterTable::threshold)), -24.0f);
    EXPECT_FLOAT_EQ (written.at (portOf (ParameterTable::deHarsh)), 80.0f);
}

TEST_F (DspProgramsFixture, AProgramThatDoesNotExistChangesNothing)
{
    // The valid numbers end at 8, so this is the first one past the end.
    programs.selectProgram (9);
    EXPECT_EQ (store.currentProgram(), 0);
    EXPECT_TRUE (written.empty());
}

TEST_F (DspProgramsFixture, TheEditorsSelectorShowsAndChoosesTheInstancesPrograms)
{
    PluginEditor editor (model);
    editor.takeProgramsFrom (programs);
    auto& selector = dynamic_cast<juce::ComboBox&> (*editor.findChildWithID (PluginEditor::presetId));
    // The unnamed preset gets no item, so positions and program numbers drift apart: Bright is
    // item 7 but program 8. Selections therefore go through itemIdForProgram and not through
    // positions.
    ASSERT_EQ (selector.getNumItems(), 8); // six factory presets, the two named user presets
    EXPECT_EQ (selector.getItemText (7), "Bright");

    store.restoreProgramNumber (4);
    // Called by hand, so the selector catches up with the store without waiting for a running
    // timer.
    editor.timerCallback();
    EXPECT_EQ (selector.getSelectedId(), PluginEditor::itemIdForProgram (4));
    EXPECT_TRUE (written.empty()) << "following the instance writes nothing";

    // The synchronous notification runs the selector's handler before the call returns, so the
    // store and the writes can be checked at once. Program 6 is Warm, with threshold -10.
    selector.setSelectedId (PluginEditor::itemIdForProgram (6), juce::sendNotificationSync);
    EXPECT_EQ (store.currentProgram(), 6);
    EXPECT_FLOAT_EQ (written.at (portOf (ParameterTable::threshold)), -10.0f);
}

} // namespace
} // namespace vel

/*
 * Opens a real editor on a real processor and checks its layout, the links between controls and
 * parameters, the preset selector and the feed to the spectrum display. The fixture creates the
 * editor only when a test calls open, so state set up earlier must be picked up on opening.
 * Controls are looked up by component ID, which for a parameter's control is the parameter ID.
 * Tests call timerCallback themselves; JUCE delivers timer ticks through the message loop, so none
 * arrive in between unless a test runs that loop.
 */
#include <map>

#include <gtest/gtest.h>

#include "effect/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/ProcessorParameters.h"

namespace vel
{
namespace
{
using Rect = juce::Rectangle<int>;
using test::setParameter;

float parameterValue (PluginProcessor& processor, const char* id)
{
    return processor.getParameterState().getRawParameterValue (id)->load();
}

/** Stores the current parameters as a user preset with the given name. */
void addUserPreset (PluginProcessor& processor, const juce::String& name, float thresholdDb)
{
    // The threshold has to change first, because the copy below captures the current parameters.
    // It also stays changed in the processor after the preset is stored.
    setParameter (processor, ParamIds::threshold, thresholdDb);
    auto preset = processor.getParameterState().copyState();
    // copyState returns a separate tree, so the name lands on the preset and not on the live
    // state.
    preset.setProperty ("name", name, nullptr);
    processor.getUserPresets().appendChild (preset, nullptr);
}

struct EditorFixture : ::testing::Test
{
    // Declared before the editor, so the editor that refers to it is destroyed first.
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;

    void open() { editor = std::make_unique<PluginEditor> (processor); }

    template <typename ComponentType>
    ComponentType& child (const juce::String& id)
    {
        // A missing child and one of another type both end up as null here. The exception then
        // fails the test with the ID in its message, where a null reference would crash the run.
        auto* found = dynamic_cast<ComponentType*> (editor->findChildWithID (id));
        if (found == nullptr)
            throw std::runtime_error ("no child " + id.toStdString());
        return *found;
    }

    juce::ComboBox& presets() { return child<juce::ComboBox> (PluginEditor::presetId); }
    SpectrumCanvas& canvas() { return child<SpectrumCanvas> (PluginEditor::spectrumId); }
};

TEST_F (EditorFixture, LayoutAtTheFixedSize)
{
    open();
    // JUCE's getComponentAt, used at the end of this test, finds nothing in a component that is
    // not visible.
    editor->setVisible (true);
    ASSERT_EQ (editor->getBounds(), Rect (0, 0, 1180, 780));
    EXPECT_FALSE (editor->isResizable());

    const auto caption = [] (const char* id) { return PluginEditor::captionIdFor (id); };
    std::map<juce::String, Rect> expected {
        { PluginEditor::titleId, { 16, 12, 1148, 30 } },
        { PluginEditor::spectrumId, { 16, 50, 1148, 498 } },
        { caption (PluginEditor::presetId), { 676, 638, 480, 14 } },
        { PluginEditor::presetId, { 676, 654, 480, 26 } },
        { caption (ParamIds::fftSize), { 676, 674, 236, 14 } },
        { ParamIds::fftSize, { 676, 692, 236, 26 } },
        { caption (ParamIds::mode), { 920, 674, 236, 14 } },
        { ParamIds::mode, { 920, 692, 236, 26 } },
        { caption (ParamIds::soloRemoved), { 676, 730, 96, 14 } },
        { ParamIds::soloRemoved, { 776, 726, 56, 22 } },
        { caption (ParamIds::bypass), { 920, 730, 96, 14 } },
        { ParamIds::bypass, { 1020, 726, 56, 22 } },
    };
    const char* row1[] = { ParamIds::threshold, ParamIds::amount, ParamIds::maxReduction,
                           ParamIds::focus,     ParamIds::attack, ParamIds::release };
    const char* row2[] = { ParamIds::deHarsh, ParamIds::oddBias, ParamIds::brightTrim, ParamIds::mix,
                           ParamIds::outputGain };
    // Columns are 128 px apart, so the sixth knob spans x 656 to 784 and reaches over the
    // right-hand controls, which start at 676. The second row has five knobs and ends at 656,
    // clear of them.
    for (int k = 0; k < 6; ++k)
    {
        expected[row1[k]] = { 16 + 128 * k, 552, 128, 84 };
        expected[caption (row1[k])] = { 16 + 128 * k, 640, 128, 14 };
    }
    for (int k = 0; k < 5; ++k)
    {
        expected[row2[k]] = { 16 + 128 * k, 674, 128, 84 };
        expected[caption (row2[k])] = { 16 + 128 * k, 762, 128, 14 };
    }

    // Every visible child is in the table, in place; the spectrum lies on top.
    int visible = 0;
    for (auto* c : editor->getChildren())
    {
        if (! c->isVisible())
            continue;
        ++visible;
        // The lookup rejects a visible child that the table does not know; the count after the
        // loop catches entries that have no child.
        const auto entry = expected.find (c->getComponentID());
        ASSERT_NE (entry, expected.end()) << c->getComponentID();
        EXPECT_EQ (c->getBounds(), entry->second) << c->getComponentID();
    }
    EXPECT_EQ (visible, static_cast<int> (expected.size()));
    // Twelve entries are listed outright, six knobs with captions add twelve, and five more add
    // ten.
    EXPECT_EQ (static_cast<int> (expected.size()), 34);

    // Clicks on the overlapping PRESET and RELEASE captions pass through to the editor.
    EXPECT_EQ (editor->getComponentAt (700, 645), editor.get());
}

TEST_F (EditorFixture, ControlsShowTheParameterValuesOnOpen)
{
    // Set before the editor exists, so the controls must take these values over while they are
    // being built.
    setParameter (processor, ParamIds::threshold, -31.5f);
    setParameter (processor, ParamIds::attack, 20.0f);
    setParameter (processor, ParamIds::fftSize, 2.0f);
    setParameter (processor, ParamIds::mode, 1.0f);
    setParameter (processor, ParamIds::soloRemoved, 1.0f);
    open();

    auto& threshold = child<juce::Slider> (ParamIds::threshold);
    EXPECT_FLOAT_EQ (static_cast<float> (threshold.getValue()), -31.5f);
    EXPECT_TRUE (threshold.getTextFromValue (threshold.getValue()).endsWith (" dB"));
    EXPECT_FLOAT_EQ (static_cast<float> (child<juce::Slider> (ParamIds::attack).getValue()), 20.0f);
    EXPECT_EQ (child<juce::ComboBox> (ParamIds::fftSize).getText(), "FFT 8192");
    EXPECT_EQ (child<juce::ComboBox> (ParamIds::mode).getText(), "Mid/Side");
    EXPECT_TRUE (child<juce::ToggleButton> (ParamIds::soloRemoved).getToggleState());
    EXPECT_FALSE (child<juce::ToggleButton> (ParamIds::bypass).getToggleState());
    EXPECT_EQ (presets().getNumItems(), 6); // the factory presets only
    EXPECT_EQ (presets().getText(), "Default");

    // Moving a control reaches its parameter.
    child<juce::ToggleButton> (ParamIds::bypass).setToggleState (true, juce::sendNotificationSync);
    // The synchronous notification runs the listeners before the call returns, so the parameter
    // can be read straight away.
    EXPECT_EQ (parameterValue (processor, ParamIds::bypass), 1.0f);
    EXPECT_EQ (child<juce::Slider> (ParamIds::threshold).getTooltip(),
               juce::String::fromUTF8 ("Threshold: nivel en dB por debajo del cual se aplica reducción"));
}

TEST_F (EditorFixture, PickingAPresetAppliesIt)
{
    // A second processor with the same program supplies the expected values, so the preset's
    // numbers need not be repeated here.
    PluginProcessor reference;
    reference.setCurrentProgram (3);
    open();

    // JUCE reserves item ID 0 for "nothing selected", so program numbers, which start at 0, are
    // converted to item IDs.
    presets().setSelectedId (PluginEditor::itemIdForProgram (3), juce::sendNotificationSync);

    EXPECT_EQ (processor.getCurrentProgram(), 3);
    for (auto* parameter : processor.getParameters())
    {
        // Kept in a local variable because the pointer from toRawUTF8 is valid only while the
        // string lives.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        EXPECT_EQ (parameterValue (processor, id.toRawUTF8()), parameterValue (reference, id.toRawUTF8())) << id;
    }
    EXPECT_FLOAT_EQ (static_cast<float> (child<juce::Slider> (ParamIds::threshold).getValue()),
                     parameterValue (reference, ParamIds::threshold));
    EXPECT_EQ (child<juce::ComboBox> (ParamIds::mode).getSelectedItemIndex(),
               static_cast<int> (parameterValue (reference, ParamIds::mode)));
}

TEST_F (EditorFixture, ProgramChangedElsewhereShowsWithinATickWithoutReapplying)
{
    open();
    processor.setCurrentProgram (4);
    // This value serves as a marker: applying program 4 a second time would overwrite it with the
    // preset's threshold.
    setParameter (processor, ParamIds::threshold, -5.0f); // moved after the preset was applied
    EXPECT_EQ (presets().getSelectedId(), PluginEditor::itemIdForProgram (0));

    editor->timerCallback();

    EXPECT_EQ (presets().getSelectedId(), PluginEditor::itemIdForProgram (4));
    EXPECT_EQ (parameterValue (processor, ParamIds::threshold), -5.0f); // not applied again
}

TEST_F (EditorFixture, APickFromTheMenuSurvivesATickBeforeItIsAnnounced)
{
    open();
    // The selector's menu announces a pick a message later; the timer may run first.
    presets().setSelectedId (PluginEditor::itemIdForProgram (3), juce::sendNotificationAsync);
    // The processor is still on program 0 at this point. A tick that simply copied the processor's
    // program into the selector would throw the pick away.
    editor->timerCallback();
    // Runs the message loop so that the pending announcement arrives. At a 33 ms interval the
    // editor's own timer can fire in this window as well.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (presets().getSelectedId(), PluginEditor::itemIdForProgram (3));
}

TEST_F (EditorFixture, UnnamedUserPresetsKeepTheProgramNumbersOfTheOthers)
{
    addUserPreset (processor, "First", -20.0f);  // program 6
    addUserPreset (processor, "", -21.0f);       // program 7: a combo box lists no empty text
    addUserPreset (processor, "Third", -22.0f);  // program 8
    // Chosen before opening, so the selector has to find the right entry while it is being filled.
    processor.setCurrentProgram (8);
    open();

    // Six factory presets and the two named user presets. Third is therefore the eighth item, at
    // index 7, although its program number is 8.
    ASSERT_EQ (presets().getNumItems(), 8);
    EXPECT_EQ (presets().getItemText (7), "Third");
    EXPECT_EQ (presets().getText(), "Third"); // opened on the current program

    presets().setSelectedId (PluginEditor::itemIdForProgram (6), juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 6);
    EXPECT_EQ (parameterValue (processor, ParamIds::threshold), -20.0f);

    // Selecting by position shows that the program comes from the item's ID; taking it from the
    // index would give program 7, the unnamed preset.
    presets().setSelectedItemIndex (7, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 8);
    EXPECT_EQ (parameterValue (processor, ParamIds::threshold), -22.0f);

    processor.setCurrentProgram (6);
    editor->timerCallback();
    EXPECT_EQ (presets().getText(), "First");
}

TEST_F (EditorFixture, TimerFeedsTheCanvasOnceTheDisplayIsReady)
{
    open();
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 33);

    editor->timerCallback(); // never prepared: nothing to copy
    EXPECT_EQ (canvas().snapshot.numPoints, 0);

    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // 24 blocks of 512 make 12288 samples, more than the 8192 of the FFT setting named above.
    for (int b = 0; b < 24; ++b)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // The phase counts samples across blocks, so the sine continues without a jump at
            // block edges. At 48 kHz, 0.2 radians per sample is about 1528 Hz.
            const auto s = 0.5f * std::sin (0.2f * static_cast<float> (b * 512 + i));
            block.setSample (0, i, s);
            block.setSample (1, i, s);
        }
        processor.processBlock (block, midi);
    }

    editor->timerCallback();
    EXPECT_EQ (canvas().snapshot.numPoints, SpectrumSnapshot::maxPoints);
    EXPECT_EQ (canvas().grDb.load(), processor.getGainReductionDb());

    // A busy lock skips the copy for that tick; the meter hand-over still runs.
    auto& engine = processor.getEngine();
    // The test holds the lock itself, so the timer has to give up on the copy instead of waiting
    // for it.
    engine.display.lock.enter();
    // A count unlike the one already on the canvas, so that a copy made in spite of the lock would
    // show.
    engine.display.snapshot.numPoints = 3;
    processor.releaseResources();
    editor->timerCallback();
    EXPECT_EQ (canvas().snapshot.numPoints, SpectrumSnapshot::maxPoints);
    engine.display.lock.exit();

    // With the lock free again, the next tick catches up and brings the 3 points over.
    editor->timerCallback();
    EXPECT_EQ (canvas().snapshot.numPoints, 3);

    editor.reset();
    EXPECT_FALSE (engine.display.lock.isHeld());
}

/** A feed from somewhere else, as an LV2 UI's DSP instance gives one. */
struct FakeSnapshotSource final : SnapshotSource
{
    SpectrumSnapshot published;
    bool busy = false;
    float meterDb = 0.0f;

    bool tryReadSnapshot (SpectrumSnapshot& destination) noexcept override
    {
        // Returns before touching the destination, so a refused read leaves the caller's snapshot
        // as it was.
        if (busy)
            return false;
        destination = published;
        return true;
    }
    float gainReductionDb() const noexcept override { return meterDb; }
};

TEST_F (EditorFixture, AnotherSnapshotSourceReplacesTheProcessorsOwnFeed)
{
    // The processor's own engine has data that must no longer be shown.
    processor.prepareToPlay (48000.0, 512);
    auto& engine = processor.getEngine();
    // The counts 7, 5 and 9 all differ, so the canvas reveals which feed, and which state of it,
    // was copied last.
    engine.display.snapshot.numPoints = 7;

    FakeSnapshotSource source;
    source.published.numPoints = 5;
    source.published.inputDb[4] = -12.5f;
    source.meterDb = 4.25f;

    open();
    // Replaces the feed on an editor that is already open, before its first tick.
    editor->readDisplayFrom (source);
    editor->timerCallback();
    EXPECT_EQ (canvas().snapshot.numPoints, 5);
    EXPECT_EQ (canvas().snapshot.inputDb[4], -12.5f);
    EXPECT_EQ (canvas().grDb.load(), 4.25f);

    // A busy source keeps the last picture; the meter still follows.
    source.busy = true;
    // Both values change while the source is busy, yet only the meter may reach the canvas,
    // because it is read through a separate call that busy does not affect.
    source.published.numPoints = 9;
    source.meterDb = 2.0f;
    editor->timerCallback();
    EXPECT_EQ (canvas().snapshot.numPoints, 5);
    EXPECT_EQ (canvas().grDb.load(), 2.0f);
}

} // namespace
} // namespace vel

#pragma once

#include <array>
#include <memory>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "display/SnapshotSource.h"
#include "display/SpectrumCanvas.h"
#include "editor/ControlLNF.h"
#include "editor/ProgramSource.h"

namespace vel
{

class PluginProcessor;

/** The effect's window: title, live spectrum, eleven knobs with captions, the
    FFT size, mode and preset selectors and the Solo Removed and Bypass
    switches. Controls are bound to the parameters through attachments; a
    33 ms timer feeds the spectrum and keeps the preset selector in step with
    the processor's current program. */
class PluginEditor final : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int editorWidth = 1180;
    static constexpr int editorHeight = 780;
    static constexpr int timerIntervalMs = 33;
    static constexpr int numKnobs = 11;

    // Component IDs, so that every child can be found by name. Knobs, the FFT
    // size and mode selectors and the toggles carry their parameter ID.
    static constexpr const char* titleId = "title";
    static constexpr const char* spectrumId = "spectrum";
    static constexpr const char* presetId = "preset";
    static juce::String captionIdFor (const juce::String& controlId);

    /** The preset selector's item ID of a program (factory or user). */
    static int itemIdForProgram (int program) noexcept { return program + 1; }

    explicit PluginEditor (PluginProcessor& processorToEdit);
    ~PluginEditor() override;

    void resized() override;
    void timerCallback() override;

    /** Takes the spectrum and the meter from source from now on instead of the
        processor's own engine, as a UI whose DSP runs elsewhere needs. The
        source must outlive the editor. */
    void readDisplayFrom (SnapshotSource& source) noexcept { snapshotSource = &source; }

    /** Lists, follows and selects the programs of source from now on instead
        of the processor's own; the preset list is built again. The source
        must outlive the editor. */
    void takeProgramsFrom (ProgramSource& source);

private:
    void setUpKnobs();
    void setUpSelectors();
    void setUpRightBlockCaptions();
    void setUpToggles();
    void setUpCaption (juce::Label& caption, const juce::String& text, const juce::String& controlId);
    void makeAttachments();

    void refreshPresetList();
    void showCurrentProgram();
    void presetChosen();

    void readDisplayFeed();
    void layOutKnobs (int contentHeight);
    void layOutRightBlock (int contentWidth, int contentHeight);

    /** The display feed and the programs of the processor the editor was made for. */
    class OwnProcessor final : public SnapshotSource, public ProgramSource
    {
    public:
        explicit OwnProcessor (PluginProcessor& p) : processor (p) {}
        bool tryReadSnapshot (SpectrumSnapshot& destination) noexcept override;
        float gainReductionDb() const noexcept override;
        int numPrograms() override;
        juce::String programName (int program) override;
        int currentProgram() override;
        void selectProgram (int program) override;

    private:
        PluginProcessor& processor;
    };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    PluginProcessor& pluginProcessor;
    juce::AudioProcessorValueTreeState& parameters;
    OwnProcessor ownProcessor { pluginProcessor };
    SnapshotSource* snapshotSource = &ownProcessor;
    ProgramSource* programSource = &ownProcessor;
    std::optional<int> shownProgram; // the program the selector was last set to show
    ControlLNF lookAndFeel;
    SpectrumCanvas canvas;
    juce::Label title;

    std::array<juce::Slider, numKnobs> knobs;
    std::array<juce::Label, numKnobs> knobCaptions;

    juce::ComboBox fftSizeSelector, modeSelector, presetSelector;
    juce::ToggleButton soloRemovedToggle, bypassToggle;
    juce::Label fftSizeCaption, modeCaption, soloRemovedCaption, bypassCaption, presetCaption;

    // Shows the Spanish tooltips of the controls while the pointer rests on them.
    juce::TooltipWindow tooltipWindow { this };

    std::array<std::unique_ptr<SliderAttachment>, numKnobs> knobAttachments;
    std::unique_ptr<ComboBoxAttachment> fftSizeAttachment, modeAttachment;
    std::unique_ptr<ButtonAttachment> soloRemovedAttachment, bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

} // namespace vel

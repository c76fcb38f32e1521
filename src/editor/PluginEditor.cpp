/*
 * Builds the effect's window, binds its controls to the parameters and refreshes the spectrum, the
 * meter and the preset selector from a timer. Parameter values travel both ways through the
 * attachments, so no method here copies them. Display data and programs come through two source
 * pointers, which start at the editor's own processor and can be redirected after construction. A
 * preset pick goes to the program source and the result is read back, with shownProgram recording
 * which program the selector was last matched to. The constructor fills the controls before
 * attaching them and starts the timer last.
 */
#include "editor/PluginEditor.h"

#include "effect/ParameterIds.h"
#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"

namespace vel
{
namespace
{
// One row per knob. The row index is also the index into knobs, knobCaptions and knobAttachments,
// and it decides the knob's place in the layout, so reordering rows moves knobs on screen. If
// numKnobs grows without a new row, the added entry holds null pointers.
struct KnobRow
{
    // Serves as the knob's component ID, as the base of its caption's ID and as the parameter the
    // attachment binds to.
    const char* parameterId;
    const char* caption;
    // Appended directly to the value text, so it brings its own leading space.
    const char* suffix;
    const char* tooltip; // UTF-8
};

// Row 1 holds the first six knobs, row 2 the other five.
constexpr KnobRow knobRows[PluginEditor::numKnobs] = {
    { ParamIds::threshold, "THRESHOLD", " dB", "Threshold: nivel en dB por debajo del cual se aplica reducción" },
    { ParamIds::amount, "AMOUNT", " %", "Amount: profundidad del procesamiento (0–100 %)" },
    { ParamIds::maxReduction, "MAX RED", " dB", "Max Reduction: atenuación máxima en dB" },
    { ParamIds::focus, "FOCUS", " %", "Focus: ancho de banda de la atenuación (0–100 %)" },
    { ParamIds::attack, "ATTACK", " ms", "Attack: tiempo de ataque del suavizado en ms" },
    { ParamIds::release, "RELEASE", " ms", "Release: tiempo de release del suavizado en ms" },
    { ParamIds::deHarsh, "DE-HARSH", " %", "De-Harsh: reduce resonancias duras / asperezas (0–100 %)" },
    { ParamIds::oddBias, "ODD BIAS", " %", "Odd Bias: sesgo hacia armónicos impares (0–100 %)" },
    { ParamIds::brightTrim, "BRIGHT", " dB", "Bright Trim: recorte de altas frecuencias en dB" },
    { ParamIds::mix, "DRY/WET", " %", "Dry/Wet: balance entre señal original y procesada (0–100 %)" },
    { ParamIds::outputGain, "OUTPUT", " dB", "Output Gain: ganancia de salida en dB" },
};
constexpr int knobsInFirstRow = 6;

constexpr const char* fftSizeTooltip
    = "Tamaño de FFT: 2048/4096/8192 — mayor = mejor resolución frecuencial, más latencia";
constexpr const char* modeTooltip = "Modo de procesamiento: L/R (estéreo) o Mid/Side";
constexpr const char* presetTooltip = "Presets: factory + user presets. Selecciona para cargar.";
constexpr const char* soloRemovedTooltip = "Activa/desactiva modo 'Solo Removed'";
constexpr const char* soloRemovedCaptionTooltip
    = "Solo Removed: escucha solo la señal eliminada (resonancias + armónicos)";
constexpr const char* bypassTooltip = "Activa/desactiva bypass total";
constexpr const char* bypassCaptionTooltip = "Bypass: desactiva el procesamiento completamente";

constexpr juce::uint32 titleColour = 0xff3b4550;
constexpr juce::uint32 captionColour = 0xff8a94a0;
constexpr float titleFontHeight = 26.0f;
constexpr float captionFontHeight = 11.0f;

// Layout, in pixels.
constexpr int marginX = 16;
constexpr int marginY = 12;
constexpr int titleHeight = 30;
constexpr int gapBelowTitle = 8;
constexpr int knobWidth = 128;
constexpr int knobHeight = 84;
constexpr int knobTextBoxWidth = 64;
constexpr int knobTextBoxHeight = 15;
constexpr int captionHeight = 14;
// Measured from the knob's top: the knob is 84 px high, which leaves a 4 px gap before the
// caption.
constexpr int captionOffsetBelowKnob = 88;
constexpr int firstRowOffset = 204; // knob row 1 starts this far above the content bottom
constexpr int secondRowOffset = 82;
constexpr int gapAboveKnobs = 4;
// The second knob row has five knobs and ends at 16 + 5 * 128 = 656, which leaves the space from
// here on for the right block.
constexpr int rightBlockX = 676;
constexpr int rightBlockReserved = 660;
constexpr int columnGap = 8;
constexpr int selectorHeight = 26;
// Right block rows, measured up from the content bottom.
constexpr int presetCaptionRise = 118;
constexpr int presetSelectorRise = 102;
constexpr int selectorCaptionRise = 82;
constexpr int selectorRise = 64;
constexpr int toggleCaptionRise = 26;
// Caption and switch share a midline: 26 - 14 / 2 and 30 - 22 / 2 both give 19 px above the
// reference line. Changing either height means adjusting its rise as well.
constexpr int toggleRise = 30;
constexpr int toggleCaptionWidth = 96;
constexpr int toggleOffsetX = 100;
constexpr int toggleWidth = 56;
constexpr int toggleHeight = 22;

// The tooltips contain accented letters and dashes. A juce::String built straight from a char
// pointer expects plain ASCII, so such text has to be decoded explicitly.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

// For example, "preset" gives "preset.caption".
juce::String PluginEditor::captionIdFor (const juce::String& controlId) { return controlId + ".caption"; }

PluginEditor::PluginEditor (PluginProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit),
      pluginProcessor (processorToEdit),
      parameters (processorToEdit.getParameterState())
{
    // Calls resized() at once, before the children are added. That works because resized() does
    // nothing but set bounds on members, which already exist at this point.
    setSize (editorWidth, editorHeight);

    title.setComponentID (titleId);
    title.setText (SpectrumCanvas::titleText, juce::dontSendNotification);
    title.setColour (juce::Label::textColourId, juce::Colour (titleColour));
    title.setJustificationType (juce::Justification::centred);
    title.setFont (juce::Font (titleFontHeight, juce::Font::bold));
    addAndMakeVisible (title);

    setUpKnobs();
    setUpSelectors();
    setUpRightBlockCaptions();
    setUpToggles();

    fftSizeSelector.setTooltip (utf8 (fftSizeTooltip));
    modeSelector.setTooltip (utf8 (modeTooltip));
    presetSelector.setTooltip (utf8 (presetTooltip));
    presetCaption.setTooltip (utf8 (presetTooltip));
    soloRemovedToggle.setTooltip (utf8 (soloRemovedTooltip));
    soloRemovedCaption.setTooltip (utf8 (soloRemovedCaptionTooltip));
    bypassToggle.setTooltip (utf8 (bypassTooltip));
    bypassCaption.setTooltip (utf8 (bypassCaptionTooltip));

    canvas.setComponentID (spectrumId);
    addAndMakeVisible (canvas);

    // Has to follow the set-up calls: a combo box attachment picks the item matching the
    // parameter's value as soon as it is created, so the items must be there by then.
    makeAttachments();
    startTimer (timerIntervalMs);
}

PluginEditor::~PluginEditor()
{
    // No tick may see a half-destroyed editor.
    stopTimer();
}

void PluginEditor::setUpKnobs()
{
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        auto& knob = knobs[k];
        knob.setComponentID (knobRows[k].parameterId);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobTextBoxWidth, knobTextBoxHeight);
        // The knob does not own the look-and-feel. In the class, lookAndFeel is declared before
        // the controls that use it, so it is destroyed after them; keep that order.
        knob.setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (knob);
        knob.setTextValueSuffix (knobRows[k].suffix);
        knob.setTooltip (utf8 (knobRows[k].tooltip));
    }

    for (size_t k = 0; k < knobCaptions.size(); ++k)
        setUpCaption (knobCaptions[k], knobRows[k].caption, knobRows[k].parameterId);
}

void PluginEditor::setUpSelectors()
{
    fftSizeSelector.setComponentID (ParamIds::fftSize);
    // Item IDs run from 1, because a combo box reserves 0 for "nothing selected". The items must
    // keep the order of the parameter's choices, since the attachment maps them by position and
    // not by text.
    for (const auto& size : ParameterLayout::choiceNames (*ParameterLayout::find (ParamIds::fftSize)))
        fftSizeSelector.addItem ("FFT " + size, fftSizeSelector.getNumItems() + 1);
    modeSelector.setComponentID (ParamIds::mode);
    // The result of find is dereferenced directly, so the layout must contain an entry for this
    // ID, as for the FFT size above.
    modeSelector.addItemList (ParameterLayout::choiceNames (*ParameterLayout::find (ParamIds::mode)), 1);
    presetSelector.setComponentID (presetId);

    for (auto* selector : { &fftSizeSelector, &modeSelector, &presetSelector })
    {
        selector->setLookAndFeel (&lookAndFeel);
        selector->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*selector);
    }

    // Of the three selectors, this one alone has a handler: the other two are bound to parameters
    // by attachments, while a preset is a program and goes through programSource.
    presetSelector.onChange = [this] { presetChosen(); };
    refreshPresetList();
}

void PluginEditor::setUpRightBlockCaptions()
{
    setUpCaption (fftSizeCaption, "FFT SIZE", ParamIds::fftSize);
    setUpCaption (modeCaption, "MODE", ParamIds::mode);
    setUpCaption (soloRemovedCaption, "SOLO REMOVED", ParamIds::soloRemoved);
    setUpCaption (bypassCaption, "BYPASS", ParamIds::bypass);
    setUpCaption (presetCaption, "PRESET", presetId);
}

void PluginEditor::setUpToggles()
{
    soloRemovedToggle.setComponentID (ParamIds::soloRemoved);
    bypassToggle.setComponentID (ParamIds::bypass);
    for (auto* toggle : { &soloRemovedToggle, &bypassToggle })
    {
        // The lamp shows the state; the caption beside it names the switch.
        toggle->setButtonText ("ON");
        // This look-and-feel paints just the lamp, so the button text set above does not appear on
        // screen.
        toggle->setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (*toggle);
    }
}

// The caption's component ID is derived from the ID of the control it names, so both can be found
// from the same string.
void PluginEditor::setUpCaption (juce::Label& caption, const juce::String& text, const juce::String& controlId)
{
    caption.setComponentID (captionIdFor (controlId));
    caption.setText (text, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, juce::Colour (captionColour));
    caption.setFont (juce::Font (captionFontHeight, juce::Font::bold));
    caption.setJustificationType (juce::Justification::centred);
    // Clicks pass through to the editor beneath.
    caption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (caption);
}

// Creating an attachment also brings the control to the parameter's current value, and gives a
// knob the parameter's range. The attachments are declared after the controls in the class, so
// they are destroyed first and never refer to a dead control.
void PluginEditor::makeAttachments()
{
    for (size_t k = 0; k < knobs.size(); ++k)
        knobAttachments[k] = std::make_unique<SliderAttachment> (parameters, knobRows[k].parameterId, knobs[k]);

    fftSizeAttachment = std::make_unique<ComboBoxAttachment> (parameters, ParamIds::fftSize, fftSizeSelector);
    modeAttachment = std::make_unique<ComboBoxAttachment> (parameters, ParamIds::mode, modeSelector);
    soloRemovedAttachment = std::make_unique<ButtonAttachment> (parameters, ParamIds::soloRemoved, soloRemovedToggle);
    bypassAttachment = std::make_unique<ButtonAttachment> (parameters, ParamIds::bypass, bypassToggle);
}

//==============================================================================
void PluginEditor::takeProgramsFrom (ProgramSource& source)
{
    // The old list belongs to the previous source, so the names and the selection are fetched
    // again at once instead of waiting for a tick.
    programSource = &source;
    refreshPresetList();
}

void PluginEditor::refreshPresetList()
{
    // Cleared silently, so that emptying the list does not run presetChosen.
    presetSelector.clear (juce::dontSendNotification);

    // A combo box takes no item with empty text; since the ID carries the
    // program number, leaving one out shifts nothing after it.
    for (int program = 0; program < programSource->numPrograms(); ++program)
        if (const auto name = programSource->programName (program); name.isNotEmpty())
            presetSelector.addItem (name, itemIdForProgram (program));

    // Clearing the list also cleared the selection. Without this reset, an unchanged program
    // number would make showCurrentProgram return early and leave the selector blank.
    shownProgram.reset();
    showCurrentProgram();
}

void PluginEditor::showCurrentProgram()
{
    // Only a change of program moves the selector. A pick from its menu is
    // announced a message later; until then the selector differs from the
    // program, and setting it back in between would lose the pick.
    const int program = programSource->currentProgram();
    // An empty optional never equals a number, so after a reset this test lets the update through
    // whatever the program is.
    if (shownProgram == program)
        return;
    shownProgram = program;

    // A program with an empty name has no item. The index check then leaves the selection as it
    // was, and since the program is already recorded, later ticks do not try again until it
    // changes.
    const int itemId = itemIdForProgram (program);
    // Without notification, so the program is not selected again.
    if (presetSelector.getSelectedId() != itemId && presetSelector.indexOfItemId (itemId) >= 0)
        presetSelector.setSelectedId (itemId, juce::dontSendNotification);
}

void PluginEditor::presetChosen()
{
    // The ID is 0 when nothing is selected, and then no program is chosen. Otherwise subtracting 1
    // reverses itemIdForProgram: item 5 selects program 4.
    const int itemId = presetSelector.getSelectedId();
    if (itemId > 0)
        programSource->selectProgram (itemId - 1);
    // Shows the program that is current now, also when the pick was refused.
    shownProgram.reset();
    // The reset before this call matters when the program did not change: the selector still holds
    // the user's pick and has to be set back to the program in force.
    showCurrentProgram();
}

//==============================================================================
void PluginEditor::timerCallback()
{
    // JUCE timers call back on the message thread, so the canvas and the selector can be changed
    // here without locking.
    readDisplayFeed();
    showCurrentProgram();
}

void PluginEditor::readDisplayFeed()
{
    // One attempt on the lock; a busy lock skips the copy for this tick.
    SpectrumSnapshot incoming;
    // Reads into a local copy, so a failed or empty read leaves the last good spectrum on the
    // canvas.
    if (snapshotSource->tryReadSnapshot (incoming) && incoming.numPoints > 0)
    {
        canvas.snapshot = incoming;
        canvas.repaint();
    }

    // Runs on every tick, also when the snapshot was skipped, so that short peaks still reach the
    // meter's hold. It stands outside the branch that asks for a repaint, so the value appears
    // with the next paint.
    canvas.receiveGainReduction (snapshotSource->gainReductionDb(), SpectrumCanvas::nowSeconds());
}

//==============================================================================
bool PluginEditor::OwnProcessor::tryReadSnapshot (SpectrumSnapshot& destination) noexcept
{
    return processor.getEngine().tryReadSnapshot (destination);
}

float PluginEditor::OwnProcessor::gainReductionDb() const noexcept { return processor.getGainReductionDb(); }

int PluginEditor::OwnProcessor::numPrograms() { return processor.getNumPrograms(); }

juce::String PluginEditor::OwnProcessor::programName (int program) { return processor.getProgramName (program); }

int PluginEditor::OwnProcessor::currentProgram() { return processor.getCurrentProgram(); }

// Reports no result, which is why presetChosen asks for the current program afterwards.
void PluginEditor::OwnProcessor::selectProgram (int program) { processor.setCurrentProgram (program); }

//==============================================================================
void PluginEditor::resized()
{
    const int contentWidth = juce::jmax (0, getWidth() - 2 * marginX);
    // Used below as a y coordinate as well as a height. At the default 780 px it is 756, which
    // lies 24 px above the window's bottom edge, and the rows beneath the spectrum are placed by
    // subtracting from it.
    const int contentHeight = juce::jmax (0, getHeight() - 2 * marginY);
    const int knobsTop = contentHeight - firstRowOffset;

    title.setBounds (marginX, marginY, contentWidth, titleHeight);
    const int canvasTop = title.getBottom() + gapBelowTitle;
    // The spectrum takes the height left between title and knobs. At the default size knobsTop is
    // 552 and canvasTop is 50, so the height is 552 - 4 - 50 = 498. In a very low window it
    // shrinks to 0 instead of going negative.
    canvas.setBounds (marginX, canvasTop, contentWidth,
                      juce::jmax (0, knobsTop - gapAboveKnobs - canvasTop)); // 4 px above the first knob row

    layOutKnobs (contentHeight);
    layOutRightBlock (contentWidth, contentHeight);
}

// At the default size the rows start at y = 552 and y = 674. The captions of the second row end at
// 674 + 88 + 14 = 776, past contentHeight but inside the 780 px window.
void PluginEditor::layOutKnobs (int contentHeight)
{
    for (int k = 0; k < numKnobs; ++k)
    {
        const bool firstRow = k < knobsInFirstRow;
        // Restarts the count for the second row: knob 6 lands in column 0 and knob 10 in column 4.
        const int column = firstRow ? k : k - knobsInFirstRow;
        const int x = marginX + knobWidth * column;
        const int y = contentHeight - (firstRow ? firstRowOffset : secondRowOffset);
        const auto index = static_cast<size_t> (k);

        knobs[index].setBounds (x, y, knobWidth, knobHeight);
        knobCaptions[index].setBounds (x, y + captionOffsetBelowKnob, knobWidth, captionHeight);
    }
}

void PluginEditor::layOutRightBlock (int contentWidth, int contentHeight)
{
    // Width beyond the reserved 660 px is split into two equal columns. With a content width of
    // 1148, half is 244 and the second column starts at 676 + 244 = 920.
    const int half = (contentWidth - rightBlockReserved) / 2;
    const int secondColumnX = rightBlockX + half;
    const int a = contentHeight;
    // Both widths give up one columnGap, so the preset selector and the second column end at the
    // same x: 676 + 480 and 920 + 236 are both 1156.
    const int fullWidth = 2 * half - columnGap;
    const int halfWidth = half - columnGap;

    presetCaption.setBounds (rightBlockX, a - presetCaptionRise, fullWidth, captionHeight);
    presetSelector.setBounds (rightBlockX, a - presetSelectorRise, fullWidth, selectorHeight);

    fftSizeCaption.setBounds (rightBlockX, a - selectorCaptionRise, halfWidth, captionHeight);
    fftSizeSelector.setBounds (rightBlockX, a - selectorRise, halfWidth, selectorHeight);
    modeCaption.setBounds (secondColumnX, a - selectorCaptionRise, halfWidth, captionHeight);
    modeSelector.setBounds (secondColumnX, a - selectorRise, halfWidth, selectorHeight);

    // Captions and switches keep fixed widths here. When the window's width changes, just the
    // bypass pair moves, along with the second column.
    soloRemovedCaption.setBounds (rightBlockX, a - toggleCaptionRise, toggleCaptionWidth, captionHeight);
    soloRemovedToggle.setBounds (rightBlockX + toggleOffsetX, a - toggleRise, toggleWidth, toggleHeight);
    bypassCaption.setBounds (secondColumnX, a - toggleCaptionRise, toggleCaptionWidth, captionHeight);
    bypassToggle.setBounds (secondColumnX + toggleOffsetX, a - toggleRise, toggleWidth, toggleHeight);
}

} // namespace vel

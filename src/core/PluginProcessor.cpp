/*
 * Connects the host to the audio effect: each block gathers the parameter atomics into a plain
 * value set, passes it to the effect with the buffer, and reports any new latency to the host.
 * Programs share one index range, factory presets first and user presets after them, and selecting
 * one replaces the live parameter tree. Saved state bundles that tree, the user presets and the
 * program number; loaded parameter trees are sanitised before they can become live.
 */
#include "core/PluginProcessor.h"

#include <algorithm>

#include "core/FactoryPresets.h"
#include "core/ParameterLayout.h"
#include "core/ProcessorState.h"
#include "editor/PluginEditor.h"

namespace vel
{

//==============================================================================
PluginProcessor::PluginProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Params", createParameterLayout())
{
    // Keeping the atomics' addresses spares the audio thread a lookup by string. Slot i belongs to
    // table row i, an order readParameterValues() relies on when it fills its result.
    const auto& rows = ParameterTable::rows();
    for (size_t i = 0; i < rows.size(); ++i)
        parameterValues[i] = parameters.getRawParameterValue (rows[i].id);
}

PluginProcessor::~PluginProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    return ParameterLayout::create();
}

const juce::String PluginProcessor::getName() const
{
    return JucePlugin_Name;
}

//==============================================================================
bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    auto isMonoOrStereo = [] (const juce::AudioChannelSet& set) {
        return ! set.isDisabled() && ! set.isDiscreteLayout() && (set.size() == 1 || set.size() == 2);
    };
    // The two sides are judged separately, so mono in with stereo out passes, while a disabled bus
    // on either side is refused.
    return isMonoOrStereo (layouts.getMainInputChannelSet()) && isMonoOrStereo (layouts.getMainOutputChannelSet());
}

ParameterValues PluginProcessor::readParameterValues() const noexcept
{
    ParameterValues values;
    // Each load is atomic, but the set as a whole is not: a preset applied during this loop may
    // show in the later rows only.
    for (size_t i = 0; i < parameterValues.size(); ++i)
        values.values[i] = parameterValues[i]->load();
    return values;
}

int PluginProcessor::fftSizeFromParameter() const noexcept
{
    return readParameterValues().fftSize();
}

EngineSettings PluginProcessor::readEngineSettings (int fftSize) const noexcept
{
    // The size passed in replaces the one derived from the parameter.
    auto settings = readParameterValues().engineSettings();
    settings.fftSize = fftSize;
    return settings;
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    effect.prepare (sampleRate, maximumExpectedSamplesPerBlock, readParameterValues());
    if (getLatencySamples() != effect.latencySamples())
        setLatencySamples (effect.latencySamples());
}

void PluginProcessor::releaseResources()
{
    effect.release();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, false);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The framework's default passes the input through undelayed, which would
    // move the track by the latency the host compensates for.
    processAudio (buffer, true);
}

void PluginProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    // The buffer holds as many channels as the wider bus; with one input and
    // two outputs its second channel is output only and holds nothing the
    // host put there.
    const int numChannels = buffer.getNumChannels();
    // With one input and two outputs this gives 1 while numChannels is 2, which tells the effect
    // that the second channel carries no input.
    const int numInputs = std::min (getTotalNumInputChannels(), numChannels);
    effect.process (readParameterValues(), buffer.getArrayOfWritePointers(), numInputs, numChannels,
                    buffer.getNumSamples(), hostBypassed);

    // The latency can differ after a block, so it is compared each time and reported only on a
    // difference. An unprepared effect's figure is ignored.
    if (effect.isPrepared() && getLatencySamples() != effect.latencySamples())
        setLatencySamples (effect.latencySamples());
}

//==============================================================================
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

//==============================================================================
int PluginProcessor::getNumPrograms()
{
    // With six factory presets and two user presets this is 8: programs 0 to 5 are factory ones, 6
    // and 7 the user's.
    return FactoryPresets::count + userPresets.getNumChildren();
}

int PluginProcessor::getCurrentProgram()
{
    return currentProgram;
}

void PluginProcessor::setCurrentProgram (int index)
{
    if (index < FactoryPresets::count)
    {
        applyFactoryPreset (index);
        return;
    }

    // Program 7 is user preset 1 when there are six factory ones. An index past the end gives an
    // invalid tree, and the current program then stays.
    auto preset = userPresets.getChild (index - FactoryPresets::count);
    if (! preset.isValid())
        return;

    // The preset becomes the live tree itself, so later knob moves are saved with it.
    if (preset.hasType (parameters.state.getType()))
        parameters.replaceState (preset);

    currentProgram = index;
}

const juce::String PluginProcessor::getProgramName (int index)
{
    if (index < FactoryPresets::count)
        return index >= 0 ? FactoryPresets::names()[index] : juce::String();

    return getUserPresetName (index - FactoryPresets::count);
}

void PluginProcessor::changeProgramName (int index, const juce::String& newName)
{
    if (index < FactoryPresets::count || newName.isEmpty())
        return;

    // A ValueTree is a handle to shared data, so setting the name here renames the entry inside
    // userPresets.
    auto preset = userPresets.getChild (index - FactoryPresets::count);
    if (preset.isValid())
        preset.setProperty ("name", newName, nullptr);
}

juce::StringArray PluginProcessor::getFactoryPresetNames() const
{
    return FactoryPresets::names();
}

juce::String PluginProcessor::getUserPresetName (int index) const
{
    if (index < 0 || index >= userPresets.getNumChildren())
        return {};
    return userPresets.getChild (index).getProperty ("name").toString();
}

void PluginProcessor::applyFactoryPreset (int index)
{
    // The preset is written into a copy, which then replaces the live state in one step.
    // Parameters the preset does not name keep their present values.
    auto state = parameters.copyState();
    FactoryPresets::writeInto (index, state);
    parameters.replaceState (state);
    currentProgram = index;
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Cleared first, so that a failed XML conversion leaves an empty block and not the caller's
    // old bytes.
    destData.reset();
    const auto xml = ProcessorState::build (parameters, userPresets, currentProgram).createXml();
    if (xml != nullptr)
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that yields no valid tree leaves parameters, user presets and program number untouched.
    const auto root = ProcessorState::parse (data, sizeInBytes);
    if (! root.isValid())
        return;

    // Children are recognised by type, not position; a part absent from the saved state keeps its
    // current contents.
    for (const auto& child : root)
    {
        if (child.hasType (parameters.state.getType()))
        {
            // This must come before replaceState(), which makes the tree's values the live ones.
            ProcessorState::sanitiseParameterTree (child);
            parameters.replaceState (child);
        }
        else if (child.hasType (ProcessorState::presetsType))
        {
            // The deep copy detaches the presets from the parsed tree, which goes away when this
            // call ends.
            userPresets = child.createCopy();
            // Sanitised now, since selecting one later makes it the live tree.
            for (const auto& preset : userPresets)
                if (preset.hasType (parameters.state.getType()))
                    ProcessorState::sanitiseParameterTree (preset);
        }
    }

    // Only the number is restored. Going through setCurrentProgram() would apply the preset again
    // and overwrite the edited values just loaded.
    currentProgram = ProcessorState::programNumber (root);
}

} // namespace vel

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vel::PluginProcessor();
}

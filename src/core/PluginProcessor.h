#pragma once

#include <array>
#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

#include "effect/EffectProcessor.h"
#include "effect/ParameterValues.h"
#include "engine/EngineSettings.h"

namespace vel
{

/** The effect in the framework: the fifteen parameters, the program
    interface, the saved state and the editor. Its audio work is the
    EffectProcessor's, which each block gets the parameter values from here. */
class PluginProcessor final : public juce::AudioProcessor
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Lifecycle and audio
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** The host's own bypass: the input delayed by exactly the reported
        latency, with no gain or clipping, while the lanes keep running. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    /** The fifteen values as they stand, read once. */
    ParameterValues readParameterValues() const noexcept;
    EngineSettings readEngineSettings (int fftSize) const noexcept;
    int fftSizeFromParameter() const noexcept;

    // Fixed properties
    const juce::String getName() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // Programs
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    juce::StringArray getFactoryPresetNames() const;
    juce::String getUserPresetName (int index) const;
    void applyFactoryPreset (int index);

    // State
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Accessors for the editor, the renderer and the tests
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    SpectralEngine& getEngine() noexcept { return effect.engine(); }
    float getGainReductionDb() const noexcept { return effect.gainReductionDb(); }
    juce::ValueTree& getUserPresets() noexcept { return userPresets; }

private:
    void processAudio (juce::AudioBuffer<float>& buffer, bool hostBypassed);

    juce::AudioProcessorValueTreeState parameters;
    EffectProcessor effect;
    std::array<std::atomic<float>*, ParameterTable::numParameters> parameterValues {}; // in table order

    juce::ValueTree userPresets { "Presets" };
    int currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace vel

#pragma once

#include <array>
#include <atomic>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/EngineSettings.h"
#include "engine/SpectralEngine.h"

namespace vel
{

/** The effect: fifteen parameters, left/right or mid/side routing around the
    two spectral lanes, a dry path delayed by the frame length, Dry/Wet,
    Solo Removed, Bypass, output gain and a soft clipper; the program
    interface and the saved state. */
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

    EngineSettings readEngineSettings (int fftSize) const noexcept;
    int fftSizeFromParameter() const noexcept;

    static float softClip (float x) noexcept;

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
    SpectralEngine& getEngine() noexcept { return engine; }
    float getGainReductionDb() const noexcept { return gainReductionDb.load(); }
    juce::ValueTree& getUserPresets() noexcept { return userPresets; }

private:
    struct ParameterPointers
    {
        std::atomic<float>* fft = nullptr;
        std::atomic<float>* threshold = nullptr;
        std::atomic<float>* amount = nullptr;
        std::atomic<float>* maxReduction = nullptr;
        std::atomic<float>* focus = nullptr;
        std::atomic<float>* attack = nullptr;
        std::atomic<float>* release = nullptr;
        std::atomic<float>* deHarsh = nullptr;
        std::atomic<float>* oddBias = nullptr;
        std::atomic<float>* brightTrim = nullptr;
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* soloRemoved = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* outputGain = nullptr;
        std::atomic<float>* bypass = nullptr;
    };

    struct DelayLine
    {
        std::vector<float> samples;
        int writePosition = 0;

        void reset (int length);
        /** delayed[i] = the sample written length samples before input[i]. */
        void process (const float* input, float* delayed, int count) noexcept;
    };

    void applyFftSizeChange (int fftSize);
    void configureEngine (int fftSize);
    void ensureWorkingCapacity (int numSamples);
    void updateGainReductionMeter() noexcept;

    enum class MixMode
    {
        dry,         // Bypass
        removed,     // Solo Removed: what the lanes take away
        blend,       // dry + (wet - dry) × wet fraction
        delayedInput // the host's bypass: the delayed input as it is, no gain, no clipper
    };
    MixMode mixModeFromParameters() const noexcept;
    void processAudio (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    static void mixChannel (float* output, const float* dry, const float* wet, int count, MixMode mode,
                            float wetFraction, float outputFactor) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    SpectralEngine engine;
    std::atomic<float> gainReductionDb { 0.0f };
    int currentFftSize = 0;
    bool isPrepared = false;

    std::vector<float> midInput, sideInput, lane0Output, lane1Output, wetLeft, wetRight, dryLeft, dryRight;
    DelayLine dryDelayLeft, dryDelayRight;
    std::array<float, SpectrumSnapshot::maxPoints> meterGainsDb {}; // the published gains, copied out for the meter

    juce::ValueTree userPresets { "Presets" };
    int currentProgram = 0;

    ParameterPointers params;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace vel

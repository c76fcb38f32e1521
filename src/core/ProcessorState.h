#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vel
{

/** The saved state: root "FullState" with "currentProgram", then a copy of
    the parameter tree ("Params") and of the user presets ("Presets"), as XML
    in the framework's binary wrapping. */
class ProcessorState
{
public:
    static constexpr const char* rootType = "FullState";
    static constexpr const char* currentProgramProperty = "currentProgram";
    static constexpr const char* presetsType = "Presets";

    static juce::ValueTree build (juce::AudioProcessorValueTreeState& parameters,
                                  const juce::ValueTree& userPresets, int currentProgram);

    /** Unwraps and parses a state block; an invalid tree when it is not one. */
    static juce::ValueTree parse (const void* data, int sizeInBytes);

    /** Replaces, in place, every non-finite "value" of a parameter tree by the
        parameter's default, so a damaged file cannot feed NaN to the audio
        thread. Finite values are left for the parameters to clamp. */
    static void replaceNonFiniteValues (juce::ValueTree parameterTree);
};

} // namespace vel

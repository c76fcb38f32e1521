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

    /** The binary wrapping: magic number, text length, UTF-8 XML, a zero byte. */
    static constexpr juce::uint32 wrappingMagic = 0x21324356;
    static constexpr int wrappingHeaderBytes = 8;

    /** Unwraps and parses a state block; an invalid tree when it is not one.
        Any byte sequence is safe: text the XML parser could not read safely
        (see XmlStructureCheck) counts as not parsing. */
    static juce::ValueTree parse (const void* data, int sizeInBytes);

    /** The root's "currentProgram" as an int, 0 when missing; numbers beyond
        the int range are clamped to it. */
    static int programNumber (const juce::ValueTree& root);

    /** Makes, in place, a parameter tree from outside safe to apply: a
        "value" that is not a finite number becomes the parameter's default (a
        NaN would otherwise reach the audio thread), one beyond float range
        becomes the nearer end of the parameter's range, so converting it to
        float stays defined. Other finite values are left for the parameter to
        clamp; a missing "PARAM" is added by the parameter state itself, which
        gives it the default. */
    static void sanitiseParameterTree (juce::ValueTree parameterTree);
};

} // namespace vel

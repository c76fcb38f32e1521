#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vel::hosts
{

/** Whole-file reading and 32-bit float WAV writing for the host test tools. */
struct AudioFiles
{
    struct Audio
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
    };

    /** Throws std::runtime_error when the file cannot be read. */
    static Audio read (const juce::File& file);
    static void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
};

} // namespace vel::hosts

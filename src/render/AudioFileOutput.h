#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "render/ReplacementFile.h"

namespace vel
{

/** A 32-bit float WAV written into a replacement for its target: nothing
    reaches the target until the file finished here is committed. */
class AudioFileOutput
{
public:
    AudioFileOutput (const juce::File& target, double sampleRate, int numChannels); // throws RenderError

    void write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** Completes the header and hands over the file, ready to commit. */
    std::unique_ptr<ReplacementFile> finish();

private:
    juce::File target;
    std::unique_ptr<ReplacementFile> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

} // namespace vel

#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

namespace vel
{

/** A 32-bit float WAV written under a temporary name beside the target and
    renamed into place only by commit(), so a failed run leaves no partial
    output behind. */
class AudioFileOutput
{
public:
    AudioFileOutput (const juce::File& target, double sampleRate, int numChannels); // throws RenderError
    ~AudioFileOutput();

    void write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void commit();

private:
    juce::File target;
    juce::File temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool committed = false;
};

} // namespace vel

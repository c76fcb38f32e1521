#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

namespace vel
{

/** Opens WAV, AIFF or FLAC for reading and refuses what cannot be rendered:
    missing or unreadable files, unknown formats, more than two channels, no
    samples, or a header that promises more audio than the file holds. */
class AudioFileInput
{
public:
    static constexpr int maxChannels = 2;

    explicit AudioFileInput (const juce::File& file); // throws RenderError

    juce::AudioFormatReader& getReader() noexcept { return *reader; }
    int getNumChannels() const noexcept { return static_cast<int> (reader->numChannels); }
    double getSampleRate() const noexcept { return reader->sampleRate; }
    juce::int64 getLengthInSamples() const noexcept { return reader->lengthInSamples; }

private:
    void checkHeader (const juce::File& file) const;

    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
};

} // namespace vel

/*
 * Decodes a file in one of JUCE's basic formats into a buffer at its own rate and channel count,
 * and writes a buffer back as WAV, throwing if no reader, stream or writer can be made.
 */
#include "AudioFiles.h"

#include <stdexcept>

namespace vel::hosts
{
namespace
{
constexpr int floatBits = 32;
}

AudioFiles::Audio AudioFiles::read (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());

    Audio audio;
    audio.sampleRate = reader->sampleRate;
    const auto length = static_cast<int> (reader->lengthInSamples);
    audio.buffer.setSize (static_cast<int> (reader->numChannels), length);
    reader->read (&audio.buffer, 0, length, 0, true, true);
    return audio;
}

void AudioFiles::writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // An output stream on an existing file starts at its end, so old contents would stay in front
    // of the new header.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), floatBits, {}, 0));
    // On failure the stream still belongs to the unique_ptr, which frees it during the throw;
    // releasing it before this check would leak it.
    if (writer == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    stream.release(); // the writer owns the stream now
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

} // namespace vel::hosts

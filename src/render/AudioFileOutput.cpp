/*
 * Encodes blocks of float audio as WAV through a juce writer whose stream leads into a
 * ReplacementFile, so write() works only between construction and finish(), which destroys the
 * writer and gives the file away.
 */
#include "render/AudioFileOutput.h"

#include "render/RenderError.h"

namespace vel
{
namespace
{
constexpr int floatBits = 32;
constexpr const char* whatIsWritten = "output";
} // namespace

AudioFileOutput::AudioFileOutput (const juce::File& targetFile, double sampleRate, int numChannels)
    : target (targetFile), file (std::make_unique<ReplacementFile> (targetFile, whatIsWritten))
{
    auto stream = file->createStream();
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), floatBits, {}, 0));
    // A refused format leaves the stream with its unique_ptr, which frees it as this throws.
    if (writer == nullptr)
        throw RenderError ("cannot write output '" + target.getFullPathName().toStdString()
                           + "': unsupported sample rate or channel count");
    stream.release(); // the writer owns it now
}

void AudioFileOutput::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples > 0 && ! writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples))
        file->throwIfWritingFailed();
}

std::unique_ptr<ReplacementFile> AudioFileOutput::finish()
{
    // Has to come before the move, because whoever commits the file needs the header in it.
    writer.reset(); // writes the final header and flushes the stream
    return std::move (file);
}

} // namespace vel

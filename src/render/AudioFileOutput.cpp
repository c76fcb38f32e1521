#include "render/AudioFileOutput.h"

#include "render/RenderError.h"

namespace vel
{
namespace
{
constexpr int floatBits = 32;
}

AudioFileOutput::AudioFileOutput (const juce::File& targetFile, double sampleRate, int numChannels)
    : target (targetFile)
{
    const auto path = target.getFullPathName().toStdString();

    if (target.isDirectory())
        throw RenderError ("cannot write output '" + path + "': it is a directory");

    const auto directory = target.getParentDirectory();
    if (! directory.isDirectory())
        throw RenderError ("cannot write output '" + path + "': the folder does not exist");

    temporary = directory.getNonexistentChildFile ("." + target.getFileName() + ".partial", ".tmp", false);

    auto stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (! stream->openedOk())
        throw RenderError ("cannot write output '" + path + "': permission denied");

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), floatBits, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        temporary.deleteFile();
        throw RenderError ("cannot write output '" + path + "': unsupported sample rate or channel count");
    }
    stream.release(); // the writer owns it now
}

AudioFileOutput::~AudioFileOutput()
{
    writer.reset();
    if (! committed)
        temporary.deleteFile();
}

void AudioFileOutput::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples > 0 && ! writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples))
        throw RenderError ("cannot write output '" + target.getFullPathName().toStdString() + "': write failed (disk full?)");
}

void AudioFileOutput::commit()
{
    if (! writer->flush())
        throw RenderError ("cannot write output '" + target.getFullPathName().toStdString() + "': flush failed");

    writer.reset(); // closes the file and finalises the header

    if (! temporary.moveFileTo (target))
        throw RenderError ("cannot write output '" + target.getFullPathName().toStdString() + "': rename failed");

    committed = true;
}

} // namespace vel

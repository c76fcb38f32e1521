#include "support/RendererRun.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace vel::test
{
namespace
{
std::string shellQuoted (const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return quoted + "'";
}
} // namespace

RendererRun RendererRun::run (const std::vector<std::string>& arguments)
{
    ScratchFolder capture;
    std::string command = shellQuoted (VELTRANE_RENDER_EXE);
    for (const auto& argument : arguments)
        command += " " + shellQuoted (argument);
    command += " >" + shellQuoted (capture.path ("out")) + " 2>" + shellQuoted (capture.path ("err")) + " </dev/null";

    RendererRun result;
    const int status = std::system (command.c_str());
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.standardOutput = capture.file ("out").loadFileAsString().toStdString();
    result.standardError = capture.file ("err").loadFileAsString().toStdString();
    return result;
}

ScratchFolder::ScratchFolder()
{
    // Test processes run in parallel: a name unique to this process and object
    // keeps two of them from sharing (and deleting) one folder.
    const auto name = "veltrane-test-" + juce::String (static_cast<int> (getpid())) + "-"
                      + juce::String::toHexString (juce::Random().nextInt64());
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "");
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        return;
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate, int* bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    if (bitsPerSample != nullptr)
        *bitsPerSample = static_cast<int> (reader->bitsPerSample);
    return buffer;
}

} // namespace vel::test

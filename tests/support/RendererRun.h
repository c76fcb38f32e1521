#pragma once

#include <string>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

namespace vel::test
{

/** The result of one run of the built renderer binary. */
struct RendererRun
{
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;

    /** Runs veltranefx-render with the arguments (each quoted for the shell). */
    static RendererRun run (const std::vector<std::string>& arguments);
};

/** A scratch folder removed with the object. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    std::string path (const juce::String& name) const { return file (name).getFullPathName().toStdString(); }

private:
    juce::File folder;
};

/** Writes a WAV (32-bit float unless bits says otherwise). */
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits = 32);

/** Reads a whole audio file; an empty buffer when it cannot be read. */
juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr, int* bitsPerSample = nullptr);

} // namespace vel::test

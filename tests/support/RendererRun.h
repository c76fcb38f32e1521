#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace vel::test
{

/** How one run of the built renderer binary ended, and what it printed. */
struct RendererRun
{
    int exitCode = -1;    // -1 when a signal ended it
    int endingSignal = 0; // the signal that ended it, if one did
    std::string standardOutput;
    std::string standardError;

    /** Runs veltranefx-render with the arguments and waits for it to end. */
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

/** veltranefx-render started in the background, reading nothing, for tests
    that act on it while it runs. Ended and reaped with the object at the latest. */
class RendererProcess
{
public:
    /** fileSizeLimitBytes: the largest file it may write (0: no limit). */
    explicit RendererProcess (const std::vector<std::string>& arguments, off_t fileSizeLimitBytes = 0);
    ~RendererProcess();

    RendererProcess (const RendererProcess&) = delete;
    RendererProcess& operator= (const RendererProcess&) = delete;

    void sendSignal (int signal) const;
    RendererRun wait();

private:
    ScratchFolder capture;
    pid_t pid = -1;
};

/** Writes a WAV (32-bit float unless bits says otherwise). */
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits = 32);

/** Reads a whole audio file; an empty buffer when it cannot be read. */
juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr, int* bitsPerSample = nullptr);

} // namespace vel::test

#pragma once

#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

namespace vel
{

class AudioFileOutput;
class PluginProcessor;
class RemovalMap;

/** Drives the processor as a host does: prepareToPlay at the material's rate
    with the block size, then processBlock block by block. An optional
    pre-roll of silence, in the same blocks, settles the processor before the
    material as a DAW's export does; its output and meter are discarded. By
    default the output is time-aligned with the input (the latency is flushed
    with zeros and dropped); with keepLatency it is the raw host-style output. */
class OfflineRenderer
{
public:
    struct Summary
    {
        juce::int64 lengthInSamples = 0;
        double sampleRate = 0.0;
        int fftSize = 0;
        double processingSeconds = 0.0;
        float meanGainReductionDb = 0.0f;
        float peakGainReductionDb = 0.0f;

        double durationSeconds() const { return sampleRate > 0.0 ? static_cast<double> (lengthInSamples) / sampleRate : 0.0; }
        double realtimeFactor() const { return processingSeconds > 0.0 ? durationSeconds() / processingSeconds : 0.0; }
        juce::String describe() const;
    };

    OfflineRenderer (PluginProcessor& processor, int blockSize, bool keepLatency);

    /** Optional: one line "blockStartSample,gainReductionDb" per block. */
    void setMeterStream (juce::OutputStream* stream) noexcept { meterStream = stream; }
    void setShowProgress (bool shouldShow) noexcept { showProgress = shouldShow; }
    /** Silence run through the processor after prepare, before the material; 0 by default. */
    void setPrerollSeconds (double seconds) noexcept { prerollSeconds = seconds; }
    /** Shown before the progress bar, for example the file's name. */
    void setProgressLabel (const juce::String& label) { progressLabel = label; }

    /** Optional: gathers every frame of the left (or mid) lane and the input's
        level. While it is set, blocks are handed to the processor in pieces that
        complete one frame at most (the output is the same for any pieces), and
        each frame the engine reports complete is read between pieces on this thread. */
    void setRemovalMap (RemovalMap* map) noexcept { removalMap = map; }

    Summary render (juce::AudioSource& source, int numChannels, double sampleRate, juce::int64 lengthInSamples,
                    AudioFileOutput& output);

private:
    void prepare (int numChannels, double sampleRate);
    void runPreroll (juce::AudioBuffer<float>& buffer, double sampleRate);
    void process (juce::AudioBuffer<float>& buffer);
    void processInFramePieces (juce::AudioBuffer<float>& buffer);
    void recordNewFrame();
    void reportProgress (juce::int64 done, juce::int64 total, int& lastPercent) const;

    PluginProcessor& processor;
    int blockSize;
    bool keepLatency;
    bool showProgress = false;
    double prerollSeconds = 0.0;
    juce::String progressLabel;
    juce::OutputStream* meterStream = nullptr;
    RemovalMap* removalMap = nullptr;

    static constexpr int mapLane = 0; // the left or mid lane, which the window shows too

    juce::MidiBuffer midi;
    juce::int64 prerollSamples = 0;
    std::int64_t framesRecorded = 0; // the lane's frame count when the map last took a frame
};

} // namespace vel

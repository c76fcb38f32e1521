/*
 * Pushes an audio source through the processor block by block and writes the result. render()
 * prepares the processor, runs the silent pre-roll, then loops: fill a block, process it in place,
 * read the meter, write the wanted samples. With a removal map set, process() splits blocks so
 * that recordNewFrame() can collect analysis frames between pieces. Frame times depend on
 * prerollSamples, so the pre-roll step must run before the material even when its length is zero.
 */
#include "render/OfflineRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/PluginProcessor.h"
#include "render/AudioFileOutput.h"
#include "render/RemovalMap.h"
#include "render/RenderError.h"

namespace vel
{
namespace
{
constexpr int progressBarWidth = 40;
}

juce::String OfflineRenderer::Summary::describe() const
{
    return juce::String (durationSeconds(), 2) + " s at " + juce::String (sampleRate, 0) + " Hz, FFT "
           + juce::String (fftSize) + ", " + juce::String (realtimeFactor(), 1) + "x realtime, gain reduction mean "
           + juce::String (meanGainReductionDb, 2) + " dB, peak " + juce::String (peakGainReductionDb, 2) + " dB";
}

OfflineRenderer::OfflineRenderer (PluginProcessor& p, int block, bool keep)
    : processor (p), blockSize (block), keepLatency (keep)
{
}

void OfflineRenderer::prepare (int numChannels, double sampleRate)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    framesRecorded = 0;
}

void OfflineRenderer::runPreroll (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // Exactly this many samples whatever the block size, so that the frame grid
    // meets the material at the same place for every block size.
    prerollSamples = static_cast<juce::int64> (std::llround (prerollSeconds * sampleRate));

    for (juce::int64 position = 0; position < prerollSamples; position += blockSize)
    {
        // One second at 48000 Hz in blocks of 512 makes 93 full blocks and a last one of 384
        // samples.
        const int n = static_cast<int> (std::min<juce::int64> (blockSize, prerollSamples - position));
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        process (buffer);
    }
}

void OfflineRenderer::process (juce::AudioBuffer<float>& buffer)
{
    if (removalMap != nullptr)
    {
        processInFramePieces (buffer);
        return;
    }
    processor.processBlock (buffer, midi);
}

void OfflineRenderer::processInFramePieces (juce::AudioBuffer<float>& buffer)
{
    // A lane completes a frame once per hop of input, so a piece no longer than
    // a hop completes one frame at most: each frame's gains are read before the
    // next frame replaces them.
    const int hop = processor.getEngine().getLane (mapLane).getHopSize();
    for (int done = 0; done < buffer.getNumSamples();)
    {
        const int piece = std::min (buffer.getNumSamples() - done, hop);
        // The view shares the buffer's memory, so each processed piece lands in place; a block of
        // 1000 with a hop of 512 goes through as 512 and 488.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), done, piece);
        processor.processBlock (view, midi);
        done += piece;
        recordNewFrame();
    }
}

void OfflineRenderer::recordNewFrame()
{
    auto& engine = processor.getEngine();
    const auto frame = engine.latestFrame (mapLane);
    // An unchanged count means the last piece completed no frame; without this test the map would
    // receive the same frame again.
    if (frame.count == framesRecorded)
        return;
    framesRecorded = frame.count;

    // The frame analysed the last fftSize samples the lane was given; its
    // centre, counted from the material's first sample, places it in time.
    const juce::int64 centre = frame.endSample - prerollSamples - engine.fftSize / 2;
    // With a pre-roll of 48000 and an fftSize of 2048, an endSample of 50048 gives centre 1024.
    // Frames that end within the pre-roll get negative centres.
    removalMap->addFrame (frame.gains, frame.numBins, engine.fftSize, centre, engine.getLane (mapLane).getHopSize(),
                          processor.getGainReductionDb());
}

OfflineRenderer::Summary OfflineRenderer::render (juce::AudioSource& source, int numChannels, double sampleRate,
                                                  juce::int64 lengthInSamples, AudioFileOutput& output)
{
    prepare (numChannels, sampleRate);
    source.prepareToPlay (blockSize, sampleRate);

    Summary summary;
    summary.lengthInSamples = lengthInSamples;
    summary.sampleRate = sampleRate;
    // The processor's latency stands for the FFT size here, and the trimming below uses it too.
    summary.fftSize = processor.getLatencySamples();

    // For 10000 samples and a latency of 2048, 12048 are processed and the first 2048 dropped.
    // With keepLatency just 10000 are processed, so the output still starts with the delay and the
    // end of the material is not flushed out.
    const juce::int64 skip = keepLatency ? 0 : summary.fftSize;
    const juce::int64 totalToProcess = lengthInSamples + skip;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    double gainReductionSum = 0.0;
    juce::int64 meteredBlocks = 0;
    int lastPercent = -1;

    // The pre-roll is timed too, although durationSeconds() counts just the material, so a long
    // one lowers the realtime factor.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    runPreroll (buffer, sampleRate);

    for (juce::int64 position = 0; position < totalToProcess; position += blockSize)
    {
        const int n = static_cast<int> (std::min<juce::int64> (blockSize, totalToProcess - position));
        buffer.setSize (numChannels, n, false, false, true);

        // Past the end of the material this falls to 0 and the cleared buffer feeds zeros. With
        // length 10000 and latency 2048, a 512 block at 9728 takes 272 samples and leaves 240
        // silent.
        const int fromSource = static_cast<int> (std::clamp<juce::int64> (lengthInSamples - position, 0, n));
        buffer.clear();
        if (fromSource > 0)
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, fromSource));
        // The map must see the input now, because processing replaces it in the same buffer.
        if (removalMap != nullptr)
            removalMap->addInput (buffer, fromSource, position);

        process (buffer);

        const float gainReduction = processor.getGainReductionDb();
        // One reading per block, flushed tail included; a short last block weighs as much as a
        // full one in the mean.
        gainReductionSum += static_cast<double> (gainReduction);
        ++meteredBlocks;
        summary.peakGainReductionDb = std::max (summary.peakGainReductionDb, gainReduction);
        if (meterStream != nullptr)
            *meterStream << juce::String (position) << "," << juce::String (gainReduction, 4) << "\n";

        // Keep the part of this block that falls inside [skip, skip + length).
        const juce::int64 keepFrom = std::max (position, skip);
        // With skip 2048 and blocks of 3000, the first block keeps 2048 to 3000, which is 952
        // samples from offset 2048.
        const juce::int64 keepTo = std::min (position + n, skip + lengthInSamples);
        if (keepTo > keepFrom)
            output.write (buffer, static_cast<int> (keepFrom - position), static_cast<int> (keepTo - keepFrom));

        if (showProgress)
            reportProgress (position + n, totalToProcess, lastPercent);
    }

    summary.processingSeconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
    summary.meanGainReductionDb = meteredBlocks > 0 ? static_cast<float> (gainReductionSum / static_cast<double> (meteredBlocks)) : 0.0f;

    if (showProgress)
        std::fputs ("\n", stderr);

    source.releaseResources();
    processor.releaseResources();
    return summary;
}

void OfflineRenderer::reportProgress (juce::int64 done, juce::int64 total, int& lastPercent) const
{
    const int percent = total > 0 ? static_cast<int> (done * 100 / total) : 100;
    // Redraws only when the whole percentage changes; render() starts lastPercent at -1, so the
    // first call draws.
    if (percent == lastPercent)
        return;

    lastPercent = percent;
    const int filled = percent * progressBarWidth / 100;
    const auto prefix = progressLabel.isEmpty() ? juce::String() : progressLabel + " ";
    std::fprintf (stderr, "\r%s[%s%s] %3d%%", prefix.toRawUTF8(), std::string (static_cast<size_t> (filled), '#').c_str(),
                  std::string (static_cast<size_t> (progressBarWidth - filled), ' ').c_str(), percent);
    std::fflush (stderr);
}

} // namespace vel

#include <gtest/gtest.h>

#include "effect/ParameterIds.h"
#include "core/ProcessorRun.h"
#include "support/AllocationCounter.h"

namespace vel::test
{
namespace
{
/** Equal partials every 80 Hz up to Nyquist: about 300 lines, each one a
    peak candidate, many more than a sawtooth over noise gives. */
void writePulseTrain (juce::AudioBuffer<float>& buffer, int from)
{
    constexpr int periodSamples = 600;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = from; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (i - from) % periodSamples == 0 ? 0.5f : 0.0f);
}

TEST (ProcessorRealtime, BusyFramesAllocateNothing)
{
    // Mid/Side, Solo Removed, De-Harsh 100 and Bright Trim 12 on a sawtooth
    // rich in harmonics: frames with many peaks, harmonic hits and markers.
    // The counted stretch ends in a pulse train with far more candidates
    // than the warm-up ever had, so room made by warming up is not enough.
    constexpr int blockSize = 480;
    constexpr int warmUpSamples = 48000;
    constexpr int countedSamples = 96000;

    for (int fftChoice = 0; fftChoice < 3; ++fftChoice)
    {
        SCOPED_TRACE (testing::Message() << "FFT choice " << fftChoice);
        PluginProcessor processor;
        setParameter (processor, ParamIds::fftSize, static_cast<float> (fftChoice));
        setParameter (processor, ParamIds::mode, 1.0f);
        setParameter (processor, ParamIds::soloRemoved, 1.0f);
        setParameter (processor, ParamIds::deHarsh, 100.0f);
        setParameter (processor, ParamIds::brightTrim, 12.0f);
        setParameter (processor, ParamIds::threshold, -6.0f);

        auto signal = harmonicRichSignal (warmUpSamples + countedSamples, 55.0);
        writePulseTrain (signal, warmUpSamples + countedSamples / 2);
        juce::AudioBuffer<float> warmUp (2, warmUpSamples);
        for (int ch = 0; ch < 2; ++ch)
            warmUp.copyFrom (ch, 0, signal, ch, 0, warmUpSamples);
        runThrough (processor, warmUp, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto& lane0 = processor.getEngine().getLaneState (0);
        size_t mostHits = 0, mostPeaks = 0;
        int mostMarkers = 0;
        int64_t allocations = 0;

        for (int start = warmUpSamples; start < warmUpSamples + countedSamples; start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, signal, ch, start, blockSize);
            {
                AllocationCounter counter;
                processor.processBlock (buffer, midi);
                allocations += counter.count();
            }
            mostHits = std::max (mostHits, lane0.harmonicHits.size());
            mostPeaks = std::max (mostPeaks, lane0.peaks.size());
            mostMarkers = std::max (mostMarkers, processor.getEngine().display.snapshot.numMarkers);
        }

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (mostPeaks, 12u);
        EXPECT_GT (mostHits, 80u);
        EXPECT_EQ (mostMarkers, SpectrumSnapshot::maxMarkers);
    }
}

TEST (ProcessorRealtime, FftSizeAutomatedMidStreamAllocatesNothingForEveryOrderedPair)
{
    // The host moves FFT Size between blocks; the block that applies the new
    // size, and tells the host the new latency, must not allocate.
    constexpr int blockSize = 256;
    const int numChoices = static_cast<int> (EngineSettings::offeredFftSizes.size());
    PluginProcessor processor;
    setParameter (processor, ParamIds::fftSize, 0.0f);
    setParameter (processor, ParamIds::mode, 1.0f);
    processor.prepareToPlay (runSampleRate, blockSize);

    auto signal = harmonicRichSignal (blockSize);
    juce::MidiBuffer midi;
    int64_t allocations = 0;
    int previous = 0;
    auto runBlocks = [&] (int count) {
        for (int i = 0; i < count; ++i)
        {
            AllocationCounter counter;
            processor.processBlock (signal, midi);
            allocations += counter.count();
        }
    };

    // 0 -> 1 -> 0 -> 2 -> 1 -> 2 -> 0: every ordered pair once.
    for (const int to : { 1, 0, 2, 1, 2, 0 })
    {
        SCOPED_TRACE (testing::Message() << "FFT choice " << previous << " -> " << to);
        ASSERT_LT (to, numChoices);
        setParameter (processor, ParamIds::fftSize, static_cast<float> (to));
        runBlocks (30);
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (processor.getLatencySamples(), EngineSettings::offeredFftSizes[static_cast<size_t> (to)]);
        previous = to;
    }
}

} // namespace
} // namespace vel::test

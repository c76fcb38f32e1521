/*
 * Runs one processor for a long stretch of audio at each of several sample rates, with random
 * block sizes and parameter changes, and checks every block for finite, bounded output and the
 * right latency. A warm-up first cycles through the FFT sizes at the largest block; heap use is
 * recorded when it ends and compared with the use after the last block. SoakSignal supplies the
 * material, and it shares one random generator with the automation and the block sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <random>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"
#include "effect/ParameterIds.h"
#include "support/ProcessorParameters.h"

namespace vel
{
namespace
{
// Blocks of up to 8192 samples follow, so the processor has to cope with far more than it was told
// to expect.
constexpr int announcedBlockSize = 512;
constexpr int largestBlock = 8192;
constexpr float softClipBound = 3.0f;
constexpr double warmUpSeconds = 20.0;
constexpr size_t allowedGrowthBytes = 256 * 1024;

double soakSeconds()
{
    // Ten minutes of audio per sample rate by default; shorter runs for local checks.
    if (const char* text = std::getenv ("VELTRANE_SOAK_SECONDS"))
        return std::max (1.0, std::atof (text));
    return 600.0;
}

// The figure covers the whole process, not just the processor, so the comparison at the end needs
// some tolerance.
size_t bytesInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd; // arena and mmap'd blocks
}

/** Material that exercises every stage: a buzzy tone with moving pitch,
    noise, bursts of silence and level jumps. */
class SoakSignal
{
public:
    explicit SoakSignal (double rate) : sampleRate (rate) {}

    void fill (juce::AudioBuffer<float>& buffer, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        // The range includes both ends, so a new level is drawn for about one block in 41.
        if (std::uniform_int_distribution<int> (0, 40) (rng) == 0)
            level = std::uniform_real_distribution<float> (0.0f, 1.2f) (rng);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            phase += 2.0 * 3.141592653589793 * frequencyHz / sampleRate;
            // Removing whole turns leaves the sine and its third and seventh harmonics unchanged,
            // since they are integer multiples, and keeps the phase small enough to stay precise.
            if (phase > 1e6)
                phase = std::fmod (phase, 2.0 * 3.141592653589793);
            // The three sines sum to at most 1.8, so a sample stays within 1.2 * (0.3 * 1.8 +
            // 0.2), or 0.888. The tone is shared by the channels, while the noise is drawn for
            // each.
            const float tone = static_cast<float> (std::sin (phase) + 0.5 * std::sin (3.0 * phase) + 0.3 * std::sin (7.0 * phase));
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, level * (0.3f * tone + 0.2f * noise (rng)));
        }
        // Steps once per block, from 110 to about 171.4 Hz at first, and stays from 60 up to 2060
        // Hz. The running phase carries over, so the tone does not jump.
        frequencyHz = 60.0 + std::fmod (frequencyHz * 1.013, 2000.0);
    }

private:
    double sampleRate;
    double phase = 0.0;
    double frequencyHz = 110.0;
    float level = 0.5f;
};

// Makes three picks, which may hit the same parameter twice. Values are normalised, 0 to 1, as
// setValueNotifyingHost expects.
void automateRandomly (PluginProcessor& processor, std::mt19937& rng)
{
    const auto& parameters = processor.getParameters();
    const auto* fftSize = processor.getParameterState().getParameter ("fft");
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> pick (0, parameters.size() - 1);

    for (int k = 0; k < 3; ++k)
    {
        auto* parameter = parameters[pick (rng)];
        // FFT-size changes re-prepare the engine; keep them occasional so the lanes also run long stretches.
        if (parameter == fftSize && unit (rng) > 0.05f)
            continue;
        parameter->setValueNotifyingHost (unit (rng));
    }
}

class Soak : public ::testing::TestWithParam<double>
{
};

TEST_P (Soak, LongRandomRunStaysFiniteBoundedAlignedAndDoesNotGrow)
{
    const double sampleRate = GetParam();
    // Seeding from the rate gives each rate its own sequence, the same on every run.
    std::mt19937 rng (static_cast<unsigned> (sampleRate));
    PluginProcessor processor;
    processor.prepareToPlay (sampleRate, announcedBlockSize);

    SoakSignal signal (sampleRate);
    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;
    std::uniform_int_distribution<int> blockSizes (1, largestBlock);

    const auto total = static_cast<juce::int64> (soakSeconds() * sampleRate);
    const auto warmUp = static_cast<juce::int64> (warmUpSeconds * sampleRate);
    size_t bytesAfterWarmUp = 0;
    juce::int64 position = 0;
    // Counts warm-up blocks, and modulo 3 gives the FFT choice. At 48 kHz the warm-up is 960000
    // samples, or 118 blocks of 8192, so the last choice is 117 % 3 = 0, which is set again before
    // the final measurement.
    int warmUpSize = 0;

    while (position < total)
    {
        // Warm-up visits every FFT size and the largest block once, so nothing later needs new memory.
        int n = blockSizes (rng);
        if (position < warmUp)
        {
            test::setParameter (processor, ParamIds::fftSize, static_cast<float> (warmUpSize++ % 3));
            n = largestBlock;
        }
        else
        {
            // Zero means not yet measured. The reading comes before the first automation, while
            // the last warm-up size is still in force.
            if (bytesAfterWarmUp == 0)
                bytesAfterWarmUp = bytesInUse();
            automateRandomly (processor, rng);
        }

        // The last argument avoids reallocation, so the buffer shrinks and grows inside its first
        // 8192-sample allocation and does not disturb the heap figures.
        buffer.setSize (2, n, false, false, true);
        signal.fill (buffer, rng);
        processor.processBlock (buffer, midi);

        // Checked after every block, so a change of FFT size must show in the reported latency by
        // the end of the block that follows it.
        ASSERT_EQ (processor.getLatencySamples(), processor.fftSizeFromParameter()) << "at sample " << position;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* samples = buffer.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (samples[i]) && std::abs (samples[i]) <= softClipBound)
                    << "sample " << position + i << " channel " << ch << " = " << samples[i];
        }
        position += n;
    }

    // Memory in use depends on the FFT size in force, so compare at the size the warm-up ended with.
    test::setParameter (processor, ParamIds::fftSize, static_cast<float> ((warmUpSize - 1) % 3));
    buffer.setSize (2, largestBlock, false, false, true);
    processor.processBlock (buffer, midi);

    const auto bytesAtEnd = bytesInUse();
    EXPECT_LE (bytesAtEnd, bytesAfterWarmUp + allowedGrowthBytes)
        << "heap grew from " << bytesAfterWarmUp << " to " << bytesAtEnd << " bytes";
}

// The cast to int gives names such as 48000Hz; a double would print a decimal point, which test
// names may not contain.
INSTANTIATE_TEST_SUITE_P (SampleRates, Soak, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const ::testing::TestParamInfo<double>& rate) { return std::to_string (static_cast<int> (rate.param)) + "Hz"; });

} // namespace
} // namespace vel

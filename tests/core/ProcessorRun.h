#pragma once

#include <cmath>
#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/PluginProcessor.h"
#include "support/ProcessorParameters.h"

namespace vel::test
{

constexpr double runSampleRate = 48000.0;

/** A stereo test signal: a bright sawtooth whose partials stand far above a
    bed of noise, with a louder narrow resonance. Deterministic. */
inline juce::AudioBuffer<float> harmonicRichSignal (int numSamples, double fundamentalHz = 110.0)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (42);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / runSampleRate;
        const double phase = std::fmod (t * fundamentalHz, 1.0);
        const double saw = 2.0 * phase - 1.0;
        const double resonance = std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * t);
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        buffer.setSample (0, i, static_cast<float> (0.15 * saw + 0.1 * resonance) + 0.02f * noise);
        buffer.setSample (1, i, static_cast<float> (0.12 * saw + 0.08 * resonance) - 0.02f * noise);
    }
    return buffer;
}

/** Prepares the processor and runs the whole input through it in blocks,
    calling afterBlock after each one. Returns the raw (latent) output. */
inline juce::AudioBuffer<float> runThrough (PluginProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize,
                                            const std::function<void()>& afterBlock = {})
{
    processor.prepareToPlay (runSampleRate, blockSize);
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor.processBlock (block, midi);
        if (afterBlock)
            afterBlock();
    }
    return output;
}

inline double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * static_cast<double> (x[i]);
    return std::sqrt (sum / std::max (n, 1));
}

inline double toDb (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-30)); }

} // namespace vel::test

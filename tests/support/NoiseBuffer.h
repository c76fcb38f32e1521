#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "support/Noise.h"

namespace vel::test
{

/** noiseSamples as an audio buffer, one channel after the other. */
inline juce::AudioBuffer<float> noise (int channels, int length, unsigned seed, float amplitude = 0.5f)
{
    const auto samples = noiseSamples (static_cast<size_t> (channels) * static_cast<size_t> (length), seed, amplitude);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom (ch, 0, samples.data() + static_cast<size_t> (ch) * static_cast<size_t> (length), length);
    return buffer;
}

} // namespace vel::test

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vel
{

/** A few seconds of stereo material that shows what the effect does: a
    buzzy tone rich in harmonics, two narrow resonances that ring through it,
    a sweeping whistle and a bed of noise. Deterministic. */
class DemoSignal
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr double durationSeconds = 6.0;

    static juce::AudioBuffer<float> generate();
};

} // namespace vel

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vel::hosts
{

/** Deterministic stereo material that gives every stage something to do:
    noise with resonant tones that stick out and a harmonic series, after
    an optional stretch of silence. */
struct TestSignal
{
    static juce::AudioBuffer<float> make (double sampleRate, double seconds, int leadSilenceSamples);
};

} // namespace vel::hosts

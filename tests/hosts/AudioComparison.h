#pragma once

#include <limits>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

namespace vel::hosts
{

/** Compares a host's output with the renderer's output of the same input.
    A real-time host starts the material at an arbitrary point of its stream,
    so the candidate may lag the reference; the lag is found from the first
    sound in each and refined by cross-correlation. */
struct AudioComparison
{
    struct Result
    {
        int lag = 0;                  // candidate sample index = reference index + lag
        int comparedSamples = 0;      // per channel
        float maxAbsError = 0.0f;
        double errorDb = 0.0;         // error energy relative to the reference, in dB
        double referenceRmsDb = 0.0;  // keeps a silent comparison from passing unnoticed
    };

    /** The lag of candidate behind reference (negative when it is ahead), or
        nothing when either holds no sound. */
    static std::optional<int> findLag (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& candidate);

    /** Compares reference samples from `from` up to `to` (exclusive) or the end of whichever ends first. */
    static Result compare (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& candidate,
                           int lag, int from, int to = std::numeric_limits<int>::max());

    static int firstSound (const juce::AudioBuffer<float>& buffer);
};

} // namespace vel::hosts

/*
 * Measures how closely one audio buffer matches another that may be shifted in time. findLag
 * estimates the shift from the first audible samples and refines it by correlation; compare then
 * takes a lag and reports the remaining error and the reference level in dB. A positive lag means
 * the candidate is late: reference sample i is paired with candidate sample i + lag.
 */
#include "AudioComparison.h"

#include <algorithm>
#include <cmath>

namespace vel::hosts
{
namespace
{
constexpr float soundThreshold = 1.0e-4f;
constexpr int refineRadius = 256;
constexpr int correlationWindow = 16384;
constexpr double floorDb = -300.0;

// Takes ratios of squared samples, hence the factor 10: a ratio of 1e-6 gives -60 dB. Zero would
// have no finite logarithm and gets the floor.
double toDb (double energyRatio) { return energyRatio > 0.0 ? 10.0 * std::log10 (energyRatio) : floorDb; }

double correlationAt (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& candidate, int start, int lag)
{
    const int channels = std::min (reference.getNumChannels(), candidate.getNumChannels());
    // Both ends are trimmed so that i + lag stays inside the candidate, whichever sign lag has. If
    // nothing overlaps, the sum is 0.
    const int end = std::min ({ start + correlationWindow, reference.getNumSamples(), candidate.getNumSamples() - lag });
    double sum = 0.0;
    for (int c = 0; c < channels; ++c)
        for (int i = std::max (start, -lag); i < end; ++i)
            sum += static_cast<double> (reference.getSample (c, i)) * static_cast<double> (candidate.getSample (c, i + lag));
    return sum;
}
} // namespace

// Returns the earliest sample in any channel whose magnitude exceeds the threshold, or -1 if there
// is none.
int AudioComparison::firstSound (const juce::AudioBuffer<float>& buffer)
{
    int first = -1;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* x = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (x[i]) > soundThreshold)
            {
                first = first < 0 ? i : std::min (first, i);
                break;
            }
    }
    return first;
}

std::optional<int> AudioComparison::findLag (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& candidate)
{
    const int onsetReference = firstSound (reference);
    const int onsetCandidate = firstSound (candidate);
    if (onsetReference < 0 || onsetCandidate < 0)
        return std::nullopt;

    // The onsets give only a rough shift, as a filtered attack may cross the threshold early or
    // late. Onsets at 1000 and 3048 give 2048, so lags 1792 to 2304 are tried.
    const int coarse = onsetCandidate - onsetReference;
    int best = coarse;
    double bestCorrelation = -1.0;
    for (int lag = coarse - refineRadius; lag <= coarse + refineRadius; ++lag)
    {
        const double r = correlationAt (reference, candidate, onsetReference, lag);
        // A strict comparison, so among equal correlations the smallest lag wins.
        if (r > bestCorrelation)
        {
            bestCorrelation = r;
            best = lag;
        }
    }
    return best;
}

AudioComparison::Result AudioComparison::compare (const juce::AudioBuffer<float>& reference,
                                                  const juce::AudioBuffer<float>& candidate,
                                                  int lag,
                                                  int from,
                                                  int to)
{
    Result result;
    result.lag = lag;
    const int channels = std::min (reference.getNumChannels(), candidate.getNumChannels());
    // With lag -100 and from 0, comparison starts at reference sample 100, which pairs with
    // candidate sample 0. When lag is 0 or more, from must not be negative, as nothing here raises
    // it.
    const int start = std::max (from, -lag);
    const int end = std::min ({ to, reference.getNumSamples(), candidate.getNumSamples() - lag });
    result.comparedSamples = std::max (end - start, 0);

    double errorEnergy = 0.0, referenceEnergy = 0.0;
    for (int c = 0; c < channels; ++c)
        for (int i = start; i < end; ++i)
        {
            const double r = reference.getSample (c, i);
            const double e = static_cast<double> (candidate.getSample (c, i + lag)) - r;
            errorEnergy += e * e;
            referenceEnergy += r * r;
            result.maxAbsError = std::max (result.maxAbsError, static_cast<float> (std::abs (e)));
        }

    // At least 1, so an empty range does not divide by zero and its reference level comes out at
    // the floor.
    const double count = std::max (1.0, static_cast<double> (channels) * result.comparedSamples);
    // The error is relative to the reference, so a silent reference has no meaningful ratio and
    // reports 0 dB, even if the candidate is silent too.
    result.errorDb = referenceEnergy > 0.0 ? toDb (errorEnergy / referenceEnergy) : 0.0;
    result.referenceRmsDb = toDb (referenceEnergy / count);
    return result;
}

} // namespace vel::hosts

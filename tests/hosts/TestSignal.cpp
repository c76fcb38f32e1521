/*
 * Synthesises a stereo buffer in one pass per channel: smoothed noise, a steady tone and a
 * harmonic series are summed, faded at both ends and written after the leading silence. Both
 * channels draw from one generator with a fixed seed, so equal arguments give equal noise, while
 * the order of the loops decides which channel gets which samples.
 */
#include "TestSignal.h"

#include <cmath>

namespace vel::hosts
{
namespace
{
constexpr int numChannels = 2;
constexpr juce::int64 seed = 20261216;
constexpr double noiseLevel = 0.08;
constexpr float noiseSmoothing = 0.6f; // a gentle low-pass, so the spectrum slopes like music
constexpr double resonanceLevel = 0.12;
constexpr double harmonicLevel = 0.05;
constexpr double resonanceHz[numChannels] = { 2950.0, 4150.0 };
constexpr double fundamentalHz[numChannels] = { 220.0, 330.0 };
constexpr int numHarmonics = 12;
constexpr double fadeSeconds = 0.01;
} // namespace

juce::AudioBuffer<float> TestSignal::make (double sampleRate, double seconds, int leadSilenceSamples)
{
    const int lead = leadSilenceSamples;
    const int length = static_cast<int> (std::lround (seconds * sampleRate));
    const int fade = static_cast<int> (fadeSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, lead + length);
    buffer.clear();
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
    {
        float* out = buffer.getWritePointer (c, lead);
        float lowPassed = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            // Keeps 0.6 of the last value and adds 0.4 of new noise between -1 and 1.
            lowPassed += (1.0f - noiseSmoothing) * ((random.nextFloat() * 2.0f - 1.0f) - lowPassed);
            double x = noiseLevel * static_cast<double> (lowPassed) + resonanceLevel * std::sin (juce::MathConstants<double>::twoPi * resonanceHz[c] * t);
            for (int h = 1; h <= numHarmonics; ++h)
                x += harmonicLevel / static_cast<double> (h) * std::sin (juce::MathConstants<double>::twoPi * fundamentalHz[c] * h * t);

            // At 48000 Hz the fade is 480 samples, so sample 240 is halved.
            const double envelope = std::min ({ 1.0, i / static_cast<double> (fade), (length - i) / static_cast<double> (fade) });
            out[i] = static_cast<float> (x * envelope);
        }
    }
    return buffer;
}

} // namespace vel::hosts

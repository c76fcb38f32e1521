/*
 * Synthesises a stereo test signal sample by sample. Each sample adds up a harmonic tone, two
 * resonances, a whistle and filtered noise, with the oscillator phases carried from one sample to
 * the next. The fixed random seed makes every run give the same noise.
 */
#include "render/DemoSignal.h"

#include <cmath>

namespace vel
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int numHarmonics = 24;
constexpr double fundamentalsHz[] = { 110.0, 146.83, 164.81, 220.0 };
constexpr double resonancesHz[] = { 2500.0, 4200.0 };
constexpr double noteSeconds = 1.5;
} // namespace

juce::AudioBuffer<float> DemoSignal::generate()
{
    const int length = static_cast<int> (sampleRate * durationSeconds);
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (0x5eed);

    double tonePhase = 0.0, sweepPhase = 0.0;
    double resonancePhase[2] = { 0.0, 0.0 };
    float pinkState = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // Notes last 1.5 s, so t = 4.7 gives 3 and picks 220 Hz; the modulo keeps the index inside
        // the table.
        const double f0 = fundamentalsHz[static_cast<int> (t / noteSeconds) % 4];
        // Adding to the phase, rather than computing it from t, avoids a jump when the note
        // changes.
        tonePhase += twoPi * f0 / sampleRate;

        // A bright buzz: harmonics falling only slowly, odd ones stronger.
        double tone = 0.0;
        for (int h = 1; h <= numHarmonics; ++h)
            if (h * f0 < sampleRate * 0.45)
                tone += std::sin (tonePhase * h) / std::pow (h, (h % 2 != 0) ? 0.7 : 1.0);
        tone *= 0.08;

        double resonance = 0.0;
        for (int r = 0; r < 2; ++r)
        {
            resonancePhase[r] += twoPi * resonancesHz[r] / sampleRate;
            resonance += 0.12 * std::sin (resonancePhase[r]) * (0.6 + 0.4 * std::sin (twoPi * 0.5 * (r + 1) * t));
        }

        const double sweepHz = 6000.0 + 4000.0 * std::sin (twoPi * 0.2 * t);
        sweepPhase += twoPi * sweepHz / sampleRate;
        const double whistle = 0.05 * std::sin (sweepPhase);

        pinkState = 0.97f * pinkState + 0.03f * (random.nextFloat() * 2.0f - 1.0f);
        const double noise = 0.5 * static_cast<double> (pinkState);

        const auto mono = tone + resonance + whistle;
        buffer.setSample (0, i, static_cast<float> (mono + noise));
        // The whistle ends up at 0.9 - 0.1 = 0.8 here against 0.9 for the tone, so the channels
        // differ in balance as well as level.
        buffer.setSample (1, i, static_cast<float> (0.9 * mono - 0.1 * whistle + noise * 0.8));
    }

    return buffer;
}

} // namespace vel

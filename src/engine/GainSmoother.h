#pragma once

#include <vector>

namespace vel
{

/** Per-bin one-pole smoothing of linear gains over frames: a falling gain
    moves by attackCoeff, a rising one by releaseCoeff. */
struct GainSmoother
{
    std::vector<float> smoothedGain; // the lane's output gains
    float attackCoeff = 0.02f;
    float releaseCoeff = 0.0005f;
    float sampleRate = 48000.0f;
    int hopSize = 1024;

    // What the coefficients were last computed for; NaN matches nothing.
    float coefficientsAttackMs = __builtin_nanf ("");
    float coefficientsReleaseMs = __builtin_nanf ("");
    float coefficientsFramesPerSecond = __builtin_nanf ("");

    /** Times are time constants in frames, floored at 0.5 ms. Called with
        every block: the coefficients are computed again only for other times
        or another frame rate. */
    void setTimes (float attackMs, float releaseMs) noexcept;

    /** Moves every smoothed gain towards its target and copies it to gains;
        targetGain, gains and smoothedGain must be three separate arrays. */
    void smoothTowards (const float* targetGain, float* gains, int numBins) noexcept;
};

} // namespace vel

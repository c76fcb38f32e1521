/*
 * Turns attack and release times into per-frame coefficients, kept until the times or frame rate
 * change, for the CPU kernel that smooths the gains.
 */
#include "engine/GainSmoother.h"

#include <algorithm>
#include <cmath>

#include "engine/cpu/CpuKernels.h"

namespace vel
{
namespace
{
constexpr float minimumTimeSeconds = 0.0005f;

float coefficientFor (float timeMs, float framesPerSecond) noexcept
{
    const float seconds = std::max (timeMs / 1000.0f, minimumTimeSeconds);
    // At 48 kHz with a hop of 1024, 8 ms spans 0.375 frames, so the result is 1 - exp(-2.67),
    // about 0.93.
    return 1.0f - std::exp (-1.0f / (seconds * framesPerSecond));
}
} // namespace

void GainSmoother::setTimes (float attackMs, float releaseMs) noexcept
{
    // A hop of 0 counts as 1, which keeps the division defined.
    const float framesPerSecond = std::max (sampleRate / static_cast<float> (std::max (hopSize, 1)), 1.0f);
    if (attackMs == coefficientsAttackMs && releaseMs == coefficientsReleaseMs && framesPerSecond == coefficientsFramesPerSecond)
        return;
    attackCoeff = coefficientFor (attackMs, framesPerSecond);
    releaseCoeff = coefficientFor (releaseMs, framesPerSecond);
    coefficientsAttackMs = attackMs;
    coefficientsReleaseMs = releaseMs;
    coefficientsFramesPerSecond = framesPerSecond;
}

void GainSmoother::smoothTowards (const float* targetGain, float* gains, int numBins) noexcept
{
    // smoothedGain carries over between frames and must already hold numBins values; nothing here
    // resizes it.
    CpuKernels::active().smoothGains (smoothedGain.data(), targetGain, gains, numBins, attackCoeff, releaseCoeff);
}

} // namespace vel

#include "engine/GainSmoother.h"

#include <algorithm>
#include <cmath>

namespace vel
{
namespace
{
constexpr float minimumTimeSeconds = 0.0005f;

float coefficientFor (float timeMs, float framesPerSecond) noexcept
{
    const float seconds = std::max (timeMs / 1000.0f, minimumTimeSeconds);
    return 1.0f - std::exp (-1.0f / (seconds * framesPerSecond));
}
} // namespace

void GainSmoother::setTimes (float attackMs, float releaseMs) noexcept
{
    const float framesPerSecond = std::max (sampleRate / static_cast<float> (std::max (hopSize, 1)), 1.0f);
    attackCoeff = coefficientFor (attackMs, framesPerSecond);
    releaseCoeff = coefficientFor (releaseMs, framesPerSecond);
}

void GainSmoother::smoothTowards (const float* targetGain, float* gains, int numBins) noexcept
{
    float* smoothed = smoothedGain.data();
    const float attack = attackCoeff;
    const float release = releaseCoeff;

    for (int j = 0; j < numBins; ++j)
    {
        const float g = smoothed[j];
        const float t = targetGain[j];
        const float coefficient = g > t ? attack : release;
        const float next = g + (t - g) * coefficient;
        smoothed[j] = next;
        gains[j] = next;
    }
}

} // namespace vel

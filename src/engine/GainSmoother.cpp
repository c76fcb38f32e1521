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

/** Each gain moves towards its target by the attack coefficient when it
    falls and by the release coefficient when it rises. */
void smoothBins (float* __restrict smoothed, const float* __restrict target, float* __restrict gains,
                                         int n, float attack, float release) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float g = smoothed[j];
        const float t = target[j];
        const float coefficient = g > t ? attack : release;
        const float next = g + (t - g) * coefficient;
        smoothed[j] = next;
        gains[j] = next;
    }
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
    smoothBins (smoothedGain.data(), targetGain, gains, numBins, attackCoeff, releaseCoeff);
}

} // namespace vel

#pragma once

namespace vel
{

/** The output's soft clipper, the reference for the kernels' mixAndClip:
    x within ±1 passes; above +1 it is 1 + (x - 1) / (1 + 0.5 (x - 1)), below
    -1 (x + 1) / (1 + 0.5 (-1 - x)) - 1, so it is continuous with slope 1 at
    the knees and never leaves ±3. The knee's quotient is formed once, from
    the numerator and denominator of the side x lies on. */
inline float softClipOf (float x) noexcept
{
    const bool isAbove = x > 1.0f;
    const float numerator = isAbove ? x - 1.0f : x + 1.0f;
    const float denominator = isAbove ? 1.0f + 0.5f * (x - 1.0f) : 1.0f + 0.5f * (-1.0f - x);
    const float quotient = numerator / denominator;
    return isAbove ? 1.0f + quotient : (x < -1.0f ? quotient - 1.0f : x);
}

} // namespace vel

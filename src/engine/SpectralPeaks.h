#pragma once

namespace vel
{

/** A local maximum of a frame that may become the fundamental of a series. */
struct PeakCandidate
{
    int bin = 0;
    float peakDb = 0.0f;
    float excessDb = 0.0f;
};

/** A harmonic the de-harsh stage attenuated in this frame. */
struct HarmonicHit
{
    int bin = 0;
    float excessDb = 0.0f;
    float peakDb = 0.0f;
};

} // namespace vel

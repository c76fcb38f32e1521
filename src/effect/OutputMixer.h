#pragma once

namespace vel
{

/** What one side's output is made of, chosen once per block. */
enum class MixMode
{
    dry,         // Bypass: the delayed dry signal
    removed,     // Solo Removed: what the lanes take away
    blend,       // dry + (wet - dry) × wet fraction
    delayedInput // the host's bypass: the delayed input as it is, no gain, no clipper
};

/** The last stage of a side: the mix of dry and wet, the output gain and the
    soft clipper. */
class OutputMixer
{
public:
    /** output[i] = softClip (mix (dry[i], wet[i]) × outputFactor), or dry[i]
        itself for delayedInput. output may alias neither dry nor wet. */
    static void mix (float* output, const float* dry, const float* wet, int count, MixMode mode, float wetFraction,
                     float outputFactor) noexcept;
};

} // namespace vel

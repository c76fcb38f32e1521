#pragma once

namespace vel
{

/** A NaN or infinity must never reach the lanes' overlap-add or smoothing
    state, where it would stay for good; absurdly large samples are held
    where the transforms stay finite. */
class InputSanitiser
{
public:
    // Far above any real signal (+120 dBFS), yet far below where a frame's
    // transform would overflow into NaN.
    static constexpr float maxInputMagnitude = 1.0e6f;

    /** In place: non-finite samples become 0, the rest are held within
        ±maxInputMagnitude. */
    static void sanitise (float* samples, int numSamples) noexcept;
};

} // namespace vel

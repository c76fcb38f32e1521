#pragma once

#include <fftw3.h>

namespace vel
{

/** Process-wide FFTW plans for the frame sizes the effect offers.

    FFTW's planner is slow and not thread-safe, so every plan is made once,
    under one process-wide mutex, before audio runs. Afterwards looking a plan
    up is a lock-free read, which is what an FFT-size change on the audio
    thread needs. The plans are executed with the new-array interface on each
    lane's own aligned buffers. */
class FftPlanBank
{
public:
    struct Plans
    {
        int size = 0;
        fftwf_plan forward = nullptr; // real -> half complex spectrum, unnormalised
        fftwf_plan inverse = nullptr; // half complex spectrum -> real, unnormalised
    };

    static constexpr int smallestSize = 2048;
    static constexpr int largestSize = 8192;

    /** Makes the plans for 2048, 4096 and 8192 points if that has not happened
        yet. Safe to call from any non-audio thread, any number of times. */
    static void prepareStandardSizes();

    /** The ready plans for a size, or nullptr when that size has none. Never
        plans, never locks once the standard sizes are prepared. */
    static const Plans* find (int size) noexcept;

    /** Plans for a size outside the standard set (serialised like the rest).
        Only tests and unusual callers need it. */
    static const Plans* findOrCreate (int size);
};

} // namespace vel

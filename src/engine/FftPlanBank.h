#pragma once

#include <functional>

#include <fftw3.h>

namespace vel
{

class FftWisdomCache;

/** Process-wide FFTW plans for the frame sizes the effect offers.

    FFTW's planner is slow and shared by everything that links the same copy
    of FFTW, so every plan is made once, before audio runs, with FFTW's
    planner lock registered for that copy. The plug-in modules carry a copy
    of their own, which nothing else in the host can reach; programs share
    the system's with the rest of their process. What FFTW measures is kept
    in this user's wisdom cache (FftWisdomCache), so only the first process
    on a machine measures; later ones make the same plans from the cache in
    well under a millisecond. Afterwards looking a plan up is a lock-free
    read, which is what an FFT-size change on the audio thread needs. The
    plans are executed with the new-array interface on each lane's own
    aligned buffers. */
class FftPlanBank
{
public:
    struct Plans
    {
        int size = 0;
        fftwf_plan forward = nullptr; // real -> half complex spectrum, unnormalised
        fftwf_plan inverse = nullptr; // half complex spectrum -> real, unnormalised
    };

    /** Makes the plans for the FFT sizes the effect offers if that has not
        happened yet. The first call in a process reads the system's and this
        user's FFTW wisdom first and writes the cache back if FFTW measured
        anything new; later calls find the plans without locking. Safe to
        call from any non-audio thread, any number of times. */
    static void prepareStandardSizes();

    /** As prepareStandardSizes, with another wisdom cache than this user's
        (made only if it is read). */
    static void prepareStandardSizes (const std::function<FftWisdomCache()>& cacheToUse);

    /** For programs that own their process (the renderer, the test runners):
        bounds FFTW's planning time per plan for the whole process, so that
        a run never waits for a full measurement (seconds, or minutes under
        an emulator). They still take full plans from the wisdom cache when a
        host has measured them, and cache their quickly made ones otherwise.
        Call before the first plan. */
    static void boundPlanningTimeOfOwnProcess();

    /** For a module that carries its own copy of FFTW (a plug-in in a host):
        bounds planning per plan far above what a desktop or a small ARM
        board needs for a full measurement, so that the plans stay fully
        measured there, while a processor many times slower (an emulator)
        still has them in seconds rather than minutes. Never for the system's
        copy of FFTW in a host: its settings belong to the host. */
    static void boundPlanningTimeOfPrivateCopy();

    /** The ready plans for a size, or nullptr when that size has none. Never
        plans, never locks once the standard sizes are prepared. */
    static const Plans* find (int size) noexcept;

    /** The plans for a size, made first if it has none (serialised like the
        rest). Each lane's transform takes its plans from here when it is
        prepared for a size, which for the offered sizes only looks them up. */
    static const Plans* findOrCreate (int size);
};

} // namespace vel
